#include "terminal/IpTermArrays.h"
#include "terminal/IpTermBuffer.h"
#include "terminal/IpUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A 1-byte array whose row r column c holds a distinct marker.
TIpTerminalArray Numbered(int32_t rows, int32_t cols)
{
    TIpTerminalArray array(1);
    array.SetColCount(cols);
    array.SetRowCount(rows);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            *array.GetItemPtr(r, c) = static_cast<uint8_t>(r * 7 + c + 1);
    return array;
}

} // namespace

TEST(TerminalArray, StrideAndResizeKeepTheNewestRows)
{
    TIpTerminalArray bytes(1), colours(4), odd(3);
    bytes.SetColCount(79);
    EXPECT_EQ(bytes.Stride(), 80);
    colours.SetColCount(79);
    EXPECT_EQ(colours.Stride(), 79);
    EXPECT_EQ(odd.ItemSize(), 1);
    EXPECT_EQ(bytes.GetItemPtr(0, 0), nullptr); // no rows yet, no storage

    TIpTerminalArray array = Numbered(200, 4);
    array.SetRowCount(100);
    EXPECT_EQ(array.Item(0, 0), Numbered(200, 4).Item(100, 0));
    EXPECT_EQ(array.Item(99, 3), Numbered(200, 4).Item(199, 3));
    array.SetFillValue('.');
    array.SetRowCount(200);
    EXPECT_EQ(array.Item(0, 0), '.');
    EXPECT_EQ(array.Item(99, 0), '.');
    EXPECT_EQ(array.Item(100, 0), Numbered(200, 4).Item(100, 0));
}

TEST(TerminalArray, NarrowerKeepsTheStorageAndWiderShowsFill)
{
    const TIpTerminalArray original = Numbered(3, 132);
    TIpTerminalArray array = Numbered(3, 132);
    array.SetFillValue('.');
    array.SetColCount(80);
    EXPECT_EQ(array.Stride(), 132) << "no copy of every row for a narrower screen";
    EXPECT_EQ(array.Item(2, 79), original.Item(2, 79));
    array.ClearItems(1, 0, 79); // a whole row cleared is only noted
    array.SetFillValue('-');
    array.SetColCount(132);
    EXPECT_EQ(array.Item(0, 79), original.Item(0, 79));
    EXPECT_EQ(array.Item(0, 80), '-') << "cut-off cells come back as the fill, not as they were";
    EXPECT_EQ(array.Item(0, 131), '-');
    EXPECT_EQ(array.Item(1, 0), '.');
    EXPECT_EQ(array.Item(1, 80), '-');
    array.SetColCount(140); // wider than the storage: rebuilt
    EXPECT_EQ(array.Stride(), 140);
    EXPECT_EQ(array.Item(2, 5), original.Item(2, 5));
    EXPECT_EQ(array.Item(2, 131), '-');
    EXPECT_EQ(array.Item(2, 139), '-');
}

// A host switching between 80 and 132 columns, with colours changing, text written, rows scrolled
// and edited and the scroll-back resized in between: every cell shown is what a plain copy of the
// rows says, however late the array writes the columns it shows again and wherever it stores a row.
TEST(TerminalArray, ColumnSwitchesShowWhatAPlainModelShows)
{
    for (int32_t itemSize : {1, 4}) {
        std::mt19937 random(static_cast<unsigned>(itemSize));
        auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<unsigned>(n)); };
        int32_t rows = 40;
        const uint32_t mask = itemSize == 1 ? 0xFF : 0xFFFFFFFF;
        TIpTerminalArray array(itemSize);
        array.SetColCount(132);
        array.SetRowCount(rows);
        int32_t cols = 132;
        uint32_t fill = 0;
        std::vector<std::vector<uint32_t>> model(rows, std::vector<uint32_t>(140, 0));
        auto check = [&](int32_t row, int step) {
            for (int32_t c = 0; c < cols; ++c)
                ASSERT_EQ(array.Item(row, c), model[row][c])
                    << "item size " << itemSize << ", step " << step << ", row " << row << ", col " << c;
        };
        for (int step = 0; step < 3000; ++step) {
            switch (step == 2000 ? 0 : pick(10)) {
            case 0: {
                // Once wider than the storage, which rebuilds it.
                int32_t n = step == 2000 ? 140 : std::vector<int32_t>{80, 132, 100, 60}[pick(4)];
                for (auto& row : model)
                    std::fill(row.begin() + std::min(cols, n), row.begin() + n, fill);
                array.SetColCount(n);
                cols = n;
                break;
            }
            case 1:
                fill = (0x10203 * static_cast<uint32_t>(pick(5) + 1)) & mask;
                array.SetFillValue(fill);
                break;
            case 2: {
                int32_t row = pick(rows), col = pick(cols), count = 1 + pick(20);
                std::vector<uint32_t> items(static_cast<size_t>(count));
                std::vector<uint8_t> bytes(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i) {
                    items[i] = static_cast<uint32_t>(random()) & mask;
                    bytes[i] = static_cast<uint8_t>(items[i]);
                    if (col + i < cols)
                        model[row][col + i] = items[i];
                }
                array.WriteItems(itemSize == 1 ? static_cast<const void*>(bytes.data()) : items.data(), count,
                                 col, row);
                break;
            }
            case 3: {
                int32_t row = pick(rows), from = pick(2) ? 0 : pick(cols),
                        to = pick(2) ? cols - 1 : pick(cols);
                for (int32_t c = from; c <= to; ++c)
                    model[row][c] = fill;
                array.ClearItems(row, from, to);
                break;
            }
            case 4: {
                int32_t count = pick(2) ? 1 : -1 - pick(3), top = pick(rows),
                        bottom = pick(2) ? rows - 1 : pick(rows);
                int32_t t = std::min(top, bottom), b = std::max(top, bottom), k = std::abs(count);
                std::vector<std::vector<uint32_t>> moved(model.begin() + t, model.begin() + b + 1);
                for (int32_t r = t; r <= b; ++r) {
                    int32_t from = r - t + (count > 0 ? k : -k);
                    if (from >= 0 && from <= b - t)
                        model[r] = moved[from];
                    else
                        std::fill(model[r].begin(), model[r].end(), fill);
                }
                array.ScrollRows(count, top, bottom);
                break;
            }
            case 5: {
                int32_t row = pick(rows), col = pick(cols), k = std::min(1 + pick(5), cols - col);
                auto& cells = model[row];
                if (pick(2)) {
                    std::copy(cells.begin() + col + k, cells.begin() + cols, cells.begin() + col);
                    std::fill(cells.begin() + cols - k, cells.begin() + cols, fill);
                    array.DeleteItems(k, row, col);
                } else {
                    std::copy_backward(cells.begin() + col, cells.begin() + cols - k, cells.begin() + cols);
                    std::fill(cells.begin() + col, cells.begin() + col + k, fill);
                    array.InsertItems(k, row, col);
                }
                break;
            }
            case 6:
                check(pick(rows), step); // reading brings a row up to date: some rows early, some late
                break;
            case 7: {
                // The newest rows stay; rows that enter at the top are blank.
                int32_t n = std::vector<int32_t>{40, 25, 60, 2, 90}[pick(5)];
                if (n < rows)
                    model.erase(model.begin(), model.begin() + (rows - n));
                else
                    model.insert(model.begin(), static_cast<size_t>(n - rows),
                                 std::vector<uint32_t>(140, fill));
                array.SetRowCount(n);
                rows = n;
                break;
            }
            default:
                break; // steps without a change: columns switch more often than anything else happens
            }
        }
        for (int32_t row = 0; row < rows; ++row)
            check(row, -1);
    }
}

// Planes of 1 and 4 bytes share their rows: a host erasing to the end of the screen again and again,
// turning the ring, scrolling a region, editing, writing runs and changing colours, columns (one
// plane's storage widens while the other's does not), the number of rows and the default colour
// leaves every plane's every cell where a plain copy of the rows puts it.
TEST(TerminalArray, PlanesKeepTheirRowsTogether)
{
    std::mt19937 random(7);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<unsigned>(n)); };
    int32_t rows = 30;
    const uint32_t masks[2] = {0xFF, 0xFFFFFFFF};
    TIpTerminalArray array{1, 4};
    array.SetColCount(80);
    array.SetRowCount(rows);
    int32_t cols = 80;
    uint32_t fills[2] = {0, 0};
    using Model = std::vector<std::vector<uint32_t>>;
    Model model[2] = {Model(rows, std::vector<uint32_t>(140, 0)), Model(rows, std::vector<uint32_t>(140, 0))};
    auto blank = [&](int32_t row) {
        for (int32_t p = 0; p < 2; ++p)
            std::fill(model[p][row].begin(), model[p][row].end(), fills[p]);
    };
    auto check = [&](int32_t row, int step) {
        for (int32_t p = 0; p < 2; ++p)
            for (int32_t c = 0; c < cols; ++c)
                ASSERT_EQ(array.Item(row, c, p), model[p][row][c])
                    << "plane " << p << ", step " << step << ", row " << row << ", col " << c;
    };
    for (int step = 0; step < 4000; ++step) {
        switch (pick(12)) {
        case 0: { // erase from a row to the end
            int32_t top = pick(rows);
            for (int32_t r = top; r < rows; ++r)
                blank(r);
            array.ScrollRows(rows, top, rows - 1);
            break;
        }
        case 1: { // a line feed on the last row, or a few at once
            int32_t k = pick(4) == 0 ? 1 + pick(5) : 1;
            for (int32_t r = 0; r < rows; ++r) {
                if (r + k < rows)
                    for (int32_t p = 0; p < 2; ++p)
                        model[p][r] = model[p][r + k];
                else
                    blank(r);
            }
            array.ScrollRows(k, 0, rows - 1);
            break;
        }
        case 2: { // a region scrolls either way
            int32_t top = pick(rows - 1), bottom = top + 1 + pick(rows - 1 - top), n = bottom - top + 1;
            int32_t count = pick(2) ? 1 : -1;
            Model before[2] = {model[0], model[1]};
            for (int32_t r = top; r <= bottom; ++r) {
                int32_t from = r + count;
                if (from >= top && from <= bottom && n > 1)
                    for (int32_t p = 0; p < 2; ++p)
                        model[p][r] = before[p][from];
                else
                    blank(r);
            }
            array.ScrollRows(count, top, bottom);
            break;
        }
        case 3: { // a run of text in the current values
            int32_t row = pick(rows), col = pick(cols), count = 1 + pick(cols - col);
            std::vector<uint8_t> text(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                text[i] = static_cast<uint8_t>('!' + pick(90));
                model[0][row][col + i] = text[i];
                model[1][row][col + i] = fills[1];
            }
            array.WriteRun(row, col, count, text.data(), &fills[1]);
            break;
        }
        case 4: { // one item of one plane
            int32_t p = pick(2), row = pick(rows), col = pick(cols);
            uint32_t value = static_cast<uint32_t>(random()) & masks[p];
            model[p][row][col] = value;
            array.WriteItems(&value, 1, col, row, p); // little-endian: the low byte first
            break;
        }
        case 5: { // erase part of a row
            int32_t row = pick(rows), from = pick(cols), to = pick(2) ? cols - 1 : pick(cols);
            for (int32_t p = 0; p < 2; ++p)
                for (int32_t c = from; c <= to; ++c)
                    model[p][row][c] = fills[p];
            array.ClearItems(row, from, to);
            break;
        }
        case 6: { // delete or insert cells
            int32_t row = pick(rows), col = pick(cols), k = std::min(1 + pick(5), cols - col);
            for (int32_t p = 0; p < 2; ++p) {
                auto& cells = model[p][row];
                if (step % 2) {
                    std::copy(cells.begin() + col + k, cells.begin() + cols, cells.begin() + col);
                    std::fill(cells.begin() + cols - k, cells.begin() + cols, fills[p]);
                } else {
                    std::copy_backward(cells.begin() + col, cells.begin() + cols - k, cells.begin() + cols);
                    std::fill(cells.begin() + col, cells.begin() + col + k, fills[p]);
                }
            }
            if (step % 2)
                array.DeleteItems(k, row, col);
            else
                array.InsertItems(k, row, col);
            break;
        }
        case 7: { // new values to fill with
            int32_t p = pick(2);
            fills[p] = (0x10203u * static_cast<uint32_t>(1 + pick(4))) & masks[p];
            array.SetFillValue(fills[p], p);
            break;
        }
        case 8: { // columns: 81 widens the 4-byte plane's storage but not the 1-byte plane's
            int32_t n = std::vector<int32_t>{80, 81, 84, 132, 60}[pick(5)];
            if (step > 3000)
                n = std::max(n, cols); // late on, wider than every storage once
            if (step == 3500)
                n = 140;
            for (int32_t p = 0; p < 2; ++p)
                for (auto& row : model[p])
                    std::fill(row.begin() + std::min(cols, n), row.begin() + n, fills[p]);
            array.SetColCount(n);
            cols = n;
            break;
        }
        case 9: { // rows: the newest stay, and those that enter at the top are blank
            int32_t n = std::vector<int32_t>{30, 20, 45, 2, 60}[pick(5)];
            for (int32_t p = 0; p < 2; ++p) {
                if (n < rows)
                    model[p].erase(model[p].begin(), model[p].begin() + (rows - n));
                else
                    model[p].insert(model[p].begin(), static_cast<size_t>(n - rows),
                                    std::vector<uint32_t>(140, fills[p]));
            }
            array.SetRowCount(n);
            rows = n;
            break;
        }
        case 10: { // one value for another throughout a plane, blank rows too
            int32_t p = pick(2);
            uint32_t from = pick(2) ? fills[p] : model[p][pick(rows)][pick(cols)];
            uint32_t to = static_cast<uint32_t>(random()) & masks[p];
            for (auto& row : model[p])
                std::replace(row.begin(), row.begin() + cols, from, to);
            array.ReplaceItems(from, to, p);
            break;
        }
        default:
            check(pick(rows), step); // reading brings a row up to date: some rows early, some late
            break;
        }
    }
    for (int32_t row = 0; row < rows; ++row)
        check(row, -1);

    // Rows blanked to the end, columns shown again in another colour, then a storage widened: each
    // part of the row keeps the colour it was given.
    TIpTerminalArray small{1, 4};
    small.SetColCount(80);
    small.SetRowCount(4);
    small.SetFillValue(0xA, 1);
    small.Clear();
    small.SetFillValue(0xB, 1);
    small.SetColCount(60);
    small.SetColCount(80);
    small.SetFillValue(0xC, 1);
    small.SetColCount(81); // wider than the 4-byte plane's storage only
    EXPECT_EQ(small.Item(2, 10, 1), 0xAu);
    EXPECT_EQ(small.Item(2, 70, 1), 0xBu);
    EXPECT_EQ(small.Item(2, 80, 1), 0xCu);
}

// A row written into a cleared array leaves the rows above it blank without a note each: they stay
// blank, whatever they held before the clear, when rows are then added or dropped at the top, and
// when rows come in while the fill is another.
TEST(TerminalArray, RowsAboveTheFirstWrittenAfterAClearStayBlank)
{
    for (int32_t change : {5, -5, -15}) {
        TIpTerminalArray array{1, 4};
        array.SetColCount(10);
        array.SetRowCount(20);
        const uint32_t old[] = {0x111};
        for (int32_t row = 0; row < 20; ++row)
            array.WriteRun(row, 0, 10, "abcdefghij", old);
        array.SetFillValue('.', 0);
        array.SetFillValue(7, 1);
        array.Clear();
        const uint32_t ink[] = {0x222};
        array.WriteRun(15, 2, 3, "xyz", ink);
        array.SetRowCount(20 + change);
        array.SetFillValue('-', 0);
        array.SetRowCount(23 + change); // three rows of another fill above the rest
        for (int32_t row = 0; row < 23 + change; ++row)
            for (int32_t col = 0; col < 10; ++col) {
                const bool written = row == 18 + change && col >= 2 && col < 5;
                const char blank = row < 3 ? '-' : '.';
                EXPECT_EQ(array.Item(row, col, 0), written ? uint32_t("xyz"[col - 2]) : uint32_t(blank))
                    << change << ", row " << row << ", col " << col;
                EXPECT_EQ(array.Item(row, col, 1), written ? 0x222u : 7u) << change << ", row " << row;
            }
    }
}

TEST(TerminalArray, ScrollRowsPartialRanges)
{
    TIpTerminalArray array = Numbered(20, 4);
    array.SetFillValue('.');
    array.ScrollRows(3, 10, 12); // more than the span: all cleared
    for (int32_t r = 10; r <= 12; ++r)
        EXPECT_EQ(array.Item(r, 0), '.');
    TIpTerminalArray other = Numbered(20, 4);
    other.SetFillValue('.');
    other.ScrollRows(1, 12, 10); // swapped bounds
    EXPECT_EQ(other.Item(10, 0), Numbered(20, 4).Item(11, 0));
    EXPECT_EQ(other.Item(11, 0), Numbered(20, 4).Item(12, 0));
    EXPECT_EQ(other.Item(12, 0), '.');
    EXPECT_EQ(other.Item(13, 0), Numbered(20, 4).Item(13, 0));
}

// The ring behind the rows must behave exactly like moving the rows.
TEST(TerminalArray, RingScrollingMatchesMovingRows)
{
    const int32_t rows = 12, cols = 3;
    TIpTerminalArray array = Numbered(rows, cols);
    std::vector<std::vector<uint32_t>> model(rows, std::vector<uint32_t>(cols));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            model[r][c] = array.Item(r, c);
    std::mt19937 random(42);
    for (int step = 0; step < 2000; ++step) {
        uint32_t fill = 200 + step % 50;
        array.SetFillValue(fill);
        bool whole = random() % 2 == 0;
        int32_t top = whole ? 0 : static_cast<int32_t>(random() % rows);
        int32_t bottom = whole ? rows - 1 : static_cast<int32_t>(random() % rows);
        int32_t count = static_cast<int32_t>(random() % 7) - 3;
        if (step % 3 == 0) {
            int32_t row = static_cast<int32_t>(random() % rows), col = static_cast<int32_t>(random() % cols);
            *array.GetItemPtr(row, col) = static_cast<uint8_t>(step);
            model[row][col] = static_cast<uint8_t>(step);
        }
        array.ScrollRows(count, top, bottom);
        int32_t t = std::min(top, bottom), b = std::max(top, bottom), span = b - t;
        if (count == 0)
            continue;
        int32_t k = std::abs(count);
        std::vector<std::vector<uint32_t>> before = model;
        for (int32_t r = t; r <= b; ++r) {
            int32_t from = count > 0 ? r + k : r - k;
            bool inside = k <= span && from >= t && from <= b;
            for (int32_t c = 0; c < cols; ++c)
                model[r][c] = inside ? before[from][c] : (fill & 0xFF);
        }
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c)
                ASSERT_EQ(array.Item(r, c), model[r][c]) << "step " << step << " row " << r;
    }
}

TEST(TerminalArray, RowEditing)
{
    TIpTerminalArray colours(4);
    colours.SetColCount(80);
    colours.SetRowCount(2);
    for (int32_t c = 0; c < 80; ++c)
        colours.WriteItems(&c, 1, c, 1);
    colours.SetFillValue(0xABCDEF);
    colours.InsertItems(2, 1, 77);
    EXPECT_EQ(colours.Item(1, 76), 76u);
    EXPECT_EQ(colours.Item(1, 77), 0xABCDEFu);
    EXPECT_EQ(colours.Item(1, 78), 0xABCDEFu);
    EXPECT_EQ(colours.Item(1, 79), 77u);
    colours.DeleteItems(1000, 1, 70);
    EXPECT_EQ(colours.Item(1, 69), 69u);
    EXPECT_EQ(colours.Item(1, 70), 0xABCDEFu);
    colours.DeleteItems(0, 1, 0);  // nothing to move: nothing happens
    colours.InsertItems(5, 1, 80); // past the row: nothing happens
    EXPECT_EQ(colours.Item(1, 0), 0u);
    colours.ReplaceItems(0xABCDEF, 1);
    EXPECT_EQ(colours.Item(1, 79), 1u);
}

TEST(TerminalArray, BitSets)
{
    TIpBitSet set;
    ClearAllBits(set, 80);
    EXPECT_EQ(set.size(), 10u);
    SetBit(set, 9);
    SetBit(set, 79);
    SetBit(set, 500); // outside: ignored
    EXPECT_TRUE(IsBitSet(set, 9));
    EXPECT_FALSE(IsBitSet(set, 8));
    ResizeBitSet(set, 80, 40);
    EXPECT_TRUE(IsBitSet(set, 9));
    EXPECT_FALSE(IsBitSet(set, 79));
    ClearBit(set, 9);
    EXPECT_FALSE(IsBitSet(set, 9));
}

TEST(TerminalArray, RectListMergesIntoOneBound)
{
    TIpRectList list;
    list.PushRect({5, 2, 6, 2});
    list.PushRect({1, 7, 3, 9});
    list.PushRect({4, 1, 4, 1});
    list.MergeRects();
    TIpRect rect;
    ASSERT_TRUE(list.PopRect(rect));
    EXPECT_EQ(rect, (TIpRect{1, 1, 6, 9}));
    EXPECT_FALSE(list.PopRect(rect));
}

TEST(TerminalArray, LineAttributesFollowTheBufferAndScroll)
{
    TIpTerminalBuffer buffer;
    TIpLineAttrArray attrs(buffer);
    attrs.SetAttr(24, 3);
    attrs.SetAttr(1, 1);
    attrs.SetAttr(-500, 2); // outside: ignored
    EXPECT_EQ(attrs.GetAttr(-500), 0);
    attrs.Scroll(1, -175, 24); // the whole buffer up one row
    EXPECT_EQ(attrs.GetAttr(23), 3);
    EXPECT_EQ(attrs.GetAttr(0), 1);
    EXPECT_EQ(attrs.GetAttr(24), 0);

    buffer.tbSetSVRowCount(1000); // rows stay bottom-aligned
    attrs.Scroll(-2, 20, 24);     // the array follows before it scrolls
    EXPECT_EQ(attrs.GetAttr(0), 1);
    EXPECT_EQ(attrs.GetAttr(23), 0);
    EXPECT_EQ(attrs.GetAttr(24), 0);
    attrs.ClearAll();
    EXPECT_EQ(attrs.GetAttr(0), 0);
}

TEST(TerminalArray, ByteQueueGrowsAndRefusesShortReads)
{
    TaaByteQueue queue;
    std::vector<uint8_t> data(100, 'x');
    queue.Put(data.data(), data.size());
    EXPECT_EQ(queue.Capacity(), 128u);
    queue.Put(data.data(), data.size());
    EXPECT_EQ(queue.Capacity(), 256u);
    try {
        queue.Remove(201);
        FAIL() << "no exception";
    } catch (const EIpBaseException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Not enough data in queue (200 bytes) to satisfy read request (201 bytes)");
    }
    EXPECT_EQ(queue.Count(), 200u);
    uint8_t* room = queue.Reserve(2);
    room[0] = 'y';
    room[1] = 'z';
    queue.Commit(2);
    queue.Remove(199);
    ASSERT_EQ(queue.Count(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(queue.Peek(3)), 3), "xyz");
    EXPECT_THROW(queue.Peek(4), EIpBaseException);
}

// Rows known to be blank skip clearing; any write or a new fill value must end that.
TEST(TerminalArray, BlankRowShortcutNeverHidesAChange)
{
    TIpTerminalArray array(1);
    array.SetColCount(10);
    array.SetRowCount(3);
    array.SetFillValue('.');
    array.Clear();
    *array.GetItemPtr(0, 5) = 'x';
    array.ClearItems(0, 0, 9);
    EXPECT_EQ(array.Item(0, 5), '.');

    array.SetFillValue('-');
    array.ClearItems(1, 2, 3);
    EXPECT_EQ(array.Item(1, 1), '.');
    EXPECT_EQ(array.Item(1, 2), '-');
    array.DeleteItems(2, 1, 0);
    EXPECT_EQ(array.Item(1, 0), '-');
    EXPECT_EQ(array.Item(1, 2), '.');
    EXPECT_EQ(array.Item(1, 9), '-');

    const char row[] = "abcdefghij";
    array.WriteItems(row, 10, 0, 2);
    array.ScrollRows(-1, 0, 2); // row 2 goes, a '-' row enters at 0
    array.InsertItems(3, 0, 0); // blanks among blanks
    EXPECT_EQ(array.Item(0, 0), '-');
    array.ScrollRows(1, 0, 2); // the '-' row leaves: the '.' row is on top again
    EXPECT_EQ(array.Item(0, 0), '.');
    EXPECT_EQ(array.Item(1, 0), '-');
    EXPECT_EQ(array.Item(1, 2), '.');
    array.ReplaceItems('.', '+');
    array.SetFillValue('+');
    array.ClearItems(0, 0, 9);
    array.ClearItems(2, 0, 9);
    EXPECT_EQ(array.Item(0, 0), '+');
    EXPECT_EQ(array.Item(1, 2), '+');
    EXPECT_EQ(array.Item(1, 0), '-');
    EXPECT_EQ(array.Item(2, 4), '+');
}
