/*
 * Maps each cell of the 24 x 6 keyboard picture to a key code, and lets TKeyboardMapperCore turn
 * pointer moves, clicks and binding changes into tint and restore requests on the canvas. The core
 * keeps two pieces of state: the cell under the pointer and the modifier flags. Select tints the
 * new key yellow and repaints the one it leaves. Click toggles a flag only on a modifier key, then
 * repaints every cell, so keys bound under the new flags show lime. Repainting any modifier cell
 * also repaints all three modifier keys, so an active modifier ends up blue over any binding tint.
 */
#include "tarnlink/core/KeyboardLayout.h"

#include <algorithm>
#include <array>

namespace {

using Row = std::array<int, kKeyboardColumns>;
// Indexed [row][column], unlike TKeyCell's (column, row) order; 0 marks a cell with no key. Equal
// codes in neighbouring cells do not make one key by themselves: only kGroups decides which cells
// are drawn as one.
constexpr std::array<Row, kKeyboardRows> kCodes = {{
    {27, 0, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {192, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 189, 187, 8, 8, 0, 45, 36, 33, 0, 0, 111, 106, 109},
    {9, 9, 81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 219, 221, 13, 0, 46, 35, 34, 0, 103, 104, 105, 107},
    {20, 20, 65, 83, 68, 70, 71, 72, 74, 75, 76, 186, 222, 13, 13, 0, 0, 0, 0, 0, 100, 101, 102, 107},
    {16, 16, 90, 88, 67, 86, 66, 78, 77, 188, 190, 191, 16, 16, 220, 0, 0, 38, 0, 0, 97, 98, 99, 13},
    {0, 17, 18, 0, 0, 32, 32, 32, 32, 32, 0, 0, 18, 17, 0, 0, 37, 40, 39, 0, 96, 96, 190, 13},
}};

// Cells drawn as one key, as (column, row).
const std::vector<std::vector<TKeyCell>> kGroups = {
    {{13, 1}, {14, 1}}, {{0, 2}, {1, 2}},  {{14, 2}, {13, 3}, {14, 3}, {23, 4}, {23, 5}},
    {{23, 2}, {23, 3}}, {{0, 3}, {1, 3}},  {{0, 4}, {1, 4}, {12, 4}, {13, 4}},
    {{1, 5}, {13, 5}},  {{2, 5}, {12, 5}}, {{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}},
    {{20, 5}, {21, 5}},
};

// Per row, the columns that are no key; these lists match the 0 entries of kCodes cell for cell,
// so a change to one table needs the same change in the other.
const std::array<std::vector<int>, kKeyboardRows> kGaps = {{
    {1, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
    {15, 19, 20},
    {15, 19},
    {15, 16, 17, 18, 19},
    {15, 16, 18, 19},
    {0, 3, 4, 10, 11, 14, 15, 19},
}};

// The first cell of each modifier key; ModifierOf also accepts any cell linked to these.
constexpr TKeyCell kShiftCell{0, 4};
constexpr TKeyCell kCtrlCell{1, 5};
constexpr TKeyCell kAltCell{2, 5};

// The default TKeyCell {-1, -1} is outside, so current_ before any selection counts as no cell.
bool Inside(TKeyCell cell)
{
    return cell.column >= 0 && cell.column < kKeyboardColumns && cell.row >= 0 && cell.row < kKeyboardRows;
}

bool Contains(const std::vector<TKeyCell>& cells, TKeyCell cell)
{
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// The modifier bit of a Shift, Ctrl or Alt cell; 0 for any other cell.
uint8_t ModifierOf(TKeyCell cell)
{
    // Linked cells count too: (13, 5), grouped with Ctrl's (1, 5), yields kKeyCtrl.
    if (cell == kShiftCell || Contains(LinkedCells(kShiftCell), cell))
        return kKeyShift;
    if (cell == kCtrlCell || Contains(LinkedCells(kCtrlCell), cell))
        return kKeyCtrl;
    if (cell == kAltCell || Contains(LinkedCells(kAltCell), cell))
        return kKeyAlt;
    return 0;
}

} // namespace

int KeyCodeAt(TKeyCell cell)
{
    return Inside(cell) ? kCodes[cell.row][cell.column] : 0;
}

const std::vector<TKeyCell>& LinkedCells(TKeyCell cell)
{
    // Built once on first call: each group member gets every other member of its group, and a cell
    // in no group keeps an empty list. For the group (13,1),(14,1), slot 1*24+14 = 38 holds
    // (13,1).
    static const auto linked = [] {
        std::array<std::vector<TKeyCell>, kKeyboardColumns * kKeyboardRows> table;
        for (const auto& group : kGroups)
            for (TKeyCell member : group)
                for (TKeyCell other : group)
                    if (!(other == member))
                        table[member.row * kKeyboardColumns + member.column].push_back(other);
        return table;
    }();
    // Returned by reference for cells outside the grid, so it must outlive every call; the static
    // does that.
    static const std::vector<TKeyCell> kNone;
    return Inside(cell) ? linked[cell.row * kKeyboardColumns + cell.column] : kNone;
}

bool IsGap(TKeyCell cell)
{
    // Outside cells count as gaps, so they are never tinted.
    if (!Inside(cell))
        return true;
    const auto& gaps = kGaps[cell.row];
    return std::find(gaps.begin(), gaps.end(), cell.column) != gaps.end();
}

// Row-major scan, so a code drawn in several cells gives its topmost, then leftmost, cell; 0 is
// refused because it marks empty cells.
std::optional<TKeyCell> FirstCellOf(int keyCode)
{
    if (keyCode == 0)
        return std::nullopt;
    for (int row = 0; row < kKeyboardRows; ++row)
        for (int column = 0; column < kKeyboardColumns; ++column)
            if (kCodes[row][column] == keyCode)
                return TKeyCell{column, row};
    return std::nullopt;
}

std::optional<TKeyCell> TKeyboardGeometry::HitTest(int x, int y) const
{
    // Integer division truncates towards zero, so a point just right of the last column still
    // counts as that column.
    const int column = 23 - (right - 2 - x) / ColumnPitch();
    int row;
    // Row 0 is taller and handled apart: y from top to 24 is row 0, and 25 to 28 is no cell. Below
    // row1Top the pitch is 107 / 5 + 1 = 22, so y = 130 is row 5 and y = 29 is row 1.
    if (y < row1Top) {
        if (y < top || y > 24)
            return std::nullopt;
        row = 0;
    } else {
        row = 5 - (bottom - 2 - y) / RowPitch();
    }
    const TKeyCell cell{column, row};
    if (!Inside(cell))
        return std::nullopt;
    return cell;
}

TCellRect TKeyboardGeometry::CellRect(TKeyCell cell) const
{
    // Width is one pitch plus one and height always 23; with the defaults, (0, 1) gives left -1,
    // top 27, width 25.
    const int cellTop = cell.row == 0 ? 0 : RowPitch() * cell.row + 5;
    return {ColumnPitch() * cell.column - 1, cellTop, ColumnPitch() + 1, 23};
}

// editing and canvas are held by reference and must outlive the core; either callback may be
// empty.
TKeyboardMapperCore::TKeyboardMapperCore(const TKeyTable& editing, TKeyboardCanvas& canvas,
                                         std::function<void(int, uint8_t)> cellSelected,
                                         std::function<void(int, int)> keyClicked)
    : editing_(editing), canvas_(canvas), cellSelected_(std::move(cellSelected)),
      keyClicked_(std::move(keyClicked))
{}

void TKeyboardMapperCore::MouseMove(int x, int y)
{
    // A point outside the grid leaves the selection as it was.
    if (const auto cell = geometry_.HitTest(x, y))
        Select(*cell);
}

void TKeyboardMapperCore::Select(TKeyCell cell)
{
    // Re-entering the same cell does nothing and fires no callback.
    if (!Inside(cell) || cell == current_)
        return;
    // The old key is repainted only if the new cell is not part of it, so moving within a wide key
    // keeps it yellow.
    if (Inside(current_) && !Contains(LinkedCells(current_), cell))
        RedrawCell(current_);
    // A gap still becomes current and is reported with key code 0; MouseLeave relies on this by
    // selecting (1, 0), a gap.
    if (!IsGap(cell))
        TintKey(cell, kTintSelected);
    current_ = cell;
    if (cellSelected_)
        cellSelected_(KeyCodeAt(cell), modifiers_);
}

void TKeyboardMapperCore::Click()
{
    // Only a modifier cell toggles a flag; any other click just repaints. RedrawAll also removes
    // the yellow from the current key.
    if (const uint8_t bit = ModifierOf(current_))
        modifiers_ ^= bit;
    RedrawModifiers();
    RedrawAll();
    if (keyClicked_)
        keyClicked_(KeyCodeAt(current_), ModifierIndex(modifiers_));
}

void TKeyboardMapperCore::BindingChanged(int keyCode)
{
    // 0 marks empty cells, so it would match every gap.
    if (keyCode == 0)
        return;
    // Every place the key is drawn ("." is drawn twice, as two keys).
    for (int row = 0; row < kKeyboardRows; ++row)
        for (int column = 0; column < kKeyboardColumns; ++column)
            if (KeyCodeAt({column, row}) == keyCode)
                RedrawCell({column, row});
}

void TKeyboardMapperCore::ResetKeyboard()
{
    // Back to {-1, -1}, so the next Select onto any cell goes through; the modifier flags are
    // kept.
    current_ = {};
    RedrawAll();
}

void TKeyboardMapperCore::TintKey(TKeyCell cell, uint32_t colour)
{
    canvas_.Tint(cell, colour);
    for (TKeyCell other : LinkedCells(cell))
        canvas_.Tint(other, colour);
}

void TKeyboardMapperCore::RestoreKey(TKeyCell cell)
{
    canvas_.Restore(cell);
    for (TKeyCell other : LinkedCells(cell))
        canvas_.Restore(other);
}

void TKeyboardMapperCore::RedrawCell(TKeyCell cell)
{
    const int keyCode = KeyCodeAt(cell);
    if (keyCode == 0)
        return;
    // Lime when the editing table has a non-empty entry for this key under the current modifier
    // index; otherwise the picture is restored.
    if (!editing_.Entry(keyCode, ModifierIndex(modifiers_)).empty())
        TintKey(cell, kTintBound);
    else
        RestoreKey(cell);
    // Repaints the modifier keys after the binding tint, so an active modifier stays blue.
    if (ModifierOf(cell))
        RedrawModifiers();
}

void TKeyboardMapperCore::RedrawModifiers()
{
    for (const auto& [cell, bit] :
         {std::pair{kCtrlCell, kKeyCtrl}, std::pair{kAltCell, kKeyAlt}, std::pair{kShiftCell, kKeyShift}}) {
        if (modifiers_ & bit)
            TintKey(cell, kTintModifier);
        else
            RestoreKey(cell);
    }
}

void TKeyboardMapperCore::RedrawAll()
{
    // Visits all 144 cells, so a wide key is painted once per cell and the modifiers once per
    // modifier cell.
    for (int row = 0; row < kKeyboardRows; ++row)
        for (int column = 0; column < kKeyboardColumns; ++column)
            RedrawCell({column, row});
}
