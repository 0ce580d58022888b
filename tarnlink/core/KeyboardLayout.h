// The on-screen keyboard of the key mapper, without the drawing: which key code each cell of the
// 24 x 6 picture grid shows, the cells that belong to one key, the hit test and cell rectangles,
// and what to tint when the pointer moves, a modifier is clicked or a binding changes. The Qt
// layer paints the tints this core asks for on the keyboard picture.
#pragma once

#include "tarnlink/core/KeyMap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct TKeyCell
{
    int column = -1; // 0 to 23
    int row = -1;    // 0 to 5
    bool operator==(const TKeyCell&) const = default;
};

struct TCellRect
{
    int left, top, width, height;
};

inline constexpr int kKeyboardColumns = 24;
inline constexpr int kKeyboardRows = 6;

// Colours as 0xRRGGBB.
inline constexpr uint32_t kTintSelected = 0xFFFF00; // yellow: the key under the pointer
inline constexpr uint32_t kTintBound = 0x00FF00;    // lime: bound under the shown modifiers
inline constexpr uint32_t kTintModifier = 0x0000FF; // blue: a modifier that is on

// Key code shown in a cell; 0 for no key or a cell outside the grid.
int KeyCodeAt(TKeyCell cell);
// The other cells of the same key (a wide key covers several).
const std::vector<TKeyCell>& LinkedCells(TKeyCell cell);
// Cells that are no key and are never tinted yellow.
bool IsGap(TKeyCell cell);
// The first cell, row by row, that shows the key; none when the picture has no such key.
std::optional<TKeyCell> FirstCellOf(int keyCode);

// The picture's geometry and the hit test on it.
struct TKeyboardGeometry
{
    int left = 2, right = 574, top = 2, row1Top = 29, bottom = 136;
    int ColumnPitch() const { return (right - left) / 23; }
    int RowPitch() const { return (bottom - row1Top) / 5 + 1; }
    // The cell under a point of the picture; none outside the grid.
    std::optional<TKeyCell> HitTest(int x, int y) const;
    TCellRect CellRect(TKeyCell cell) const;
};

// Where tints go: the Qt layer combines the back picture with the colour, or restores it.
class TKeyboardCanvas
{
public:
    virtual ~TKeyboardCanvas() = default;
    virtual void Tint(TKeyCell cell, uint32_t colour) = 0;
    virtual void Restore(TKeyCell cell) = 0;
};

// The pointer, modifier and binding state of the on-screen keyboard.
class TKeyboardMapperCore
{
public:
    // cellSelected gets the key code under the pointer (0 for none) and the modifier flags;
    // keyClicked the current key code and the modifier index.
    TKeyboardMapperCore(const TKeyTable& editing, TKeyboardCanvas& canvas,
                        std::function<void(int keyCode, uint8_t shift)> cellSelected,
                        std::function<void(int keyCode, int modifierIndex)> keyClicked);

    void MouseMove(int x, int y);
    void MouseLeave() { Select({1, 0}); }
    void Click();
    // Forgets the current cell and redraws every cell.
    void ResetKeyboard();
    // Moves the pointer's selection onto a cell, as a mouse move onto it does.
    void Select(TKeyCell cell);
    // A binding of the key changed in the editing table: its cells show it at once.
    void BindingChanged(int keyCode);

    TKeyCell CurrentCell() const { return current_; }
    uint8_t Modifiers() const { return modifiers_; }
    const TKeyboardGeometry& Geometry() const { return geometry_; }

private:
    void TintKey(TKeyCell cell, uint32_t colour);
    void RestoreKey(TKeyCell cell);
    void RedrawCell(TKeyCell cell);
    void RedrawModifiers();
    void RedrawAll();

    const TKeyTable& editing_;
    TKeyboardCanvas& canvas_;
    std::function<void(int, uint8_t)> cellSelected_;
    std::function<void(int, int)> keyClicked_;
    TKeyboardGeometry geometry_;
    TKeyCell current_;
    uint8_t modifiers_ = 0;
};
