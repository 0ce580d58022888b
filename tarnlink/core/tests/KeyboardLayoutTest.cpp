/*
 * Checks the on-screen keyboard: a grid of kKeyboardColumns by kKeyboardRows cells, each with a
 * key code, where a wide or tall key links several cells and gaps have code 0. TKeyboardGeometry
 * maps pixels to cells and cells to rectangles. TKeyboardMapperCore draws on a TKeyboardCanvas,
 * tinting the key under the pointer, the active modifiers, and the keys bound for those modifiers
 * in a TKeyTable. It reports selections through one callback with key and modifier bits, and
 * clicks through another with key and modifier index.
 */
#include "tarnlink/core/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(KeyboardLayout, CellsOfOneKeyShareItsCode)
{
    for (int row = 0; row < kKeyboardRows; ++row)
        for (int column = 0; column < kKeyboardColumns; ++column) {
            const TKeyCell cell{column, row};
            for (TKeyCell other : LinkedCells(cell))
                EXPECT_EQ(KeyCodeAt(other), KeyCodeAt(cell)) << column << "," << row;
            if (IsGap(cell)) {
                EXPECT_EQ(KeyCodeAt(cell), 0) << column << "," << row;
            }
        }
    EXPECT_EQ(LinkedCells({14, 2}).size(), 4u); // the tall Enter
    EXPECT_TRUE(LinkedCells({10, 4}).empty()) << "'.' and Num Del are separate keys";
    EXPECT_TRUE(LinkedCells({22, 5}).empty());
    // Enter's first cell is {14, 2}, Shift (16) starts at {0, 4}, and code 145 has no cell.
    EXPECT_EQ(FirstCellOf(13), (TKeyCell{14, 2}));
    EXPECT_EQ(FirstCellOf(16), (TKeyCell{0, 4}));
    EXPECT_EQ(FirstCellOf(145), std::nullopt);
}

TEST(KeyboardLayout, HitTestAndCellRectangles)
{
    const TKeyboardGeometry geometry;
    EXPECT_EQ(geometry.ColumnPitch(), 24);
    EXPECT_EQ(geometry.RowPitch(), 22);
    struct Case
    {
        int x, y;
        std::optional<TKeyCell> cell;
    };
    // x 100 / 24 gives column 4. y 24 still hits row 0, y 25 hits nothing and y 29 hits row 1, so
    // a band with no keys separates the first two rows. x 600 and negative x fall outside the
    // grid.
    const Case cases[] = {
        {2, 2, TKeyCell{0, 0}},    {573, 135, TKeyCell{23, 5}}, {590, 40, TKeyCell{23, 1}},
        {100, 24, TKeyCell{4, 0}}, {100, 25, std::nullopt},     {100, 1, std::nullopt},
        {100, 29, TKeyCell{4, 1}}, {100, 50, TKeyCell{4, 2}},   {600, 40, std::nullopt},
        {-30, 40, std::nullopt},   {100, 170, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry.HitTest(c.x, c.y), c.cell) << c.x << "," << c.y;
    const TCellRect first = geometry.CellRect({0, 0});
    const TCellRect later = geometry.CellRect({3, 2});
    // Rectangles start one pixel left of column × 24 and measure 25 by 23, one pixel more than the
    // pitch: column 3 gives 3 × 24 − 1 = 71. Row 2's top is 49, which is five more than 2 × 22.
    EXPECT_EQ((std::array{first.left, first.top, first.width, first.height}), (std::array{-1, 0, 25, 23}));
    EXPECT_EQ((std::array{later.left, later.top, later.width, later.height}), (std::array{71, 49, 25, 23}));
}

// Keeps the colour each cell shows; 0 is the untouched picture.
class RecordingCanvas : public TKeyboardCanvas
{
public:
    // Tint and Restore are recorded per cell, so a test can tell a tinted cell from a restored
    // one.
    void Tint(TKeyCell cell, uint32_t colour) override { colours[{cell.column, cell.row}] = colour; }
    void Restore(TKeyCell cell) override { colours.erase({cell.column, cell.row}); }
    uint32_t At(int column, int row) const
    {
        const auto found = colours.find({column, row});
        return found == colours.end() ? 0 : found->second;
    }
    std::map<std::pair<int, int>, uint32_t> colours;
};

class KeyboardMapperTest : public ::testing::Test
{
protected:
    TKeyTable editing;
    RecordingCanvas canvas;
    std::vector<std::pair<int, int>> selected, clicked;
    // Declared last because it takes references to the table and canvas and captures this. The
    // first callback records key and modifier bits for each selection, the second key and modifier
    // index for each click.
    TKeyboardMapperCore core{editing, canvas,
                             [this](int key, uint8_t shift) {
                                 selected.push_back({key, shift});
                             },
                             [this](int key, int index) {
                                 clicked.push_back({key, index});
                             }};
};

TEST_F(KeyboardMapperTest, PointerTintsTheWholeKeyAndReportsIt)
{
    // 53 / 24 gives column 2 and y 40 is row 1, which is the "2" key, code 50.
    core.MouseMove(53, 40); // "2"
    EXPECT_EQ(canvas.At(2, 1), kTintSelected);
    core.MouseMove(53 + 11 * 24, 40); // BkSp, two cells
    EXPECT_EQ(canvas.At(2, 1), 0u) << "the previous key is drawn again";
    EXPECT_EQ(canvas.At(13, 1), kTintSelected);
    EXPECT_EQ(canvas.At(14, 1), kTintSelected);
    // Moving to another cell of the same key reports the key again and keeps its tint.
    core.MouseMove(53 + 12 * 24, 40); // the other half of the same key
    EXPECT_EQ(canvas.At(13, 1), kTintSelected);
    core.MouseMove(53 + 12 * 24, 41); // the same cell again: ignored
    core.MouseLeave();
    EXPECT_EQ(canvas.At(13, 1), 0u);
    EXPECT_TRUE(canvas.colours.empty()) << "the empty cell is never tinted";
    // Leaving reports key 0 with no modifiers.
    EXPECT_EQ(selected, (std::vector<std::pair<int, int>>{{50, 0}, {8, 0}, {8, 0}, {0, 0}}));
}

TEST_F(KeyboardMapperTest, BoundKeysShowForTheChosenModifiers)
{
    editing.SetEntry(13, ModifierIndex(0), "x");
    editing.SetEntry(112, ModifierIndex(kKeyShift | kKeyCtrl), "y");
    // ResetKeyboard tints the keys bound under the current modifiers, here none: Enter's cells but
    // not F1.
    core.ResetKeyboard();
    EXPECT_EQ(canvas.At(23, 5), kTintBound) << "every cell of Enter";
    EXPECT_EQ(canvas.At(2, 0), 0u);

    // A click on a modifier toggles it and reports the index after the toggle, 2 after Shift and 6
    // after Shift and Ctrl. Both the left and right cells of each active modifier are tinted, and
    // the bound keys shown switch to F1's.
    for (TKeyCell modifier : {TKeyCell{12, 4}, TKeyCell{13, 5}}) { // right Shift, right Ctrl
        core.Select(modifier);
        core.Click();
    }
    EXPECT_EQ(core.Modifiers(), kKeyShift | kKeyCtrl);
    EXPECT_EQ(canvas.At(0, 4), kTintModifier);
    EXPECT_EQ(canvas.At(1, 5), kTintModifier);
    EXPECT_EQ(canvas.At(2, 5), 0u) << "Alt is off";
    EXPECT_EQ(canvas.At(2, 0), kTintBound);
    EXPECT_EQ(canvas.At(14, 2), 0u);
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{16, 2}, {17, 6}}));

    core.Select({2, 0});
    EXPECT_EQ(selected.back(), (std::pair<int, int>{112, kKeyShift | kKeyCtrl}));
    core.Click(); // a plain key: the modifiers stay
    EXPECT_EQ(clicked.back(), (std::pair<int, int>{112, 6}));
}

TEST_F(KeyboardMapperTest, ABindingShowsAsSoonAsItChanges)
{
    core.ResetKeyboard();
    core.Select({14, 2}); // Enter under the pointer
    editing.SetEntry(13, 0, "x");
    // BindingChanged tints every cell with the key code, both the main Enter's and the keypad
    // Enter's, even the one under the pointer.
    core.BindingChanged(13);
    for (TKeyCell cell : std::initializer_list<TKeyCell>{{14, 2}, {13, 3}, {14, 3}, {23, 4}, {23, 5}})
        EXPECT_EQ(canvas.At(cell.column, cell.row), kTintBound) << cell.column << "," << cell.row;
    editing.SetEntry(190, 0, "y"); // "." and Num Del
    // Code 190 sits on two unlinked cells, and both are tinted.
    core.BindingChanged(190);
    EXPECT_EQ(canvas.At(10, 4), kTintBound);
    EXPECT_EQ(canvas.At(22, 5), kTintBound);
    editing.SetEntry(13, 0, "");
    core.BindingChanged(13);
    EXPECT_EQ(canvas.At(23, 5), 0u);
    // Bound under other modifiers than those shown: nothing to show.
    editing.SetEntry(112, ModifierIndex(kKeyCtrl), "z");
    core.BindingChanged(112);
    EXPECT_EQ(canvas.At(2, 0), 0u);
    // Only the two cells of code 190 are left tinted; the pointer's selection tint is gone as
    // well.
    EXPECT_EQ(canvas.colours.size(), 2u);
}

} // namespace
