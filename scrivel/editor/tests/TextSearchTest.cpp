/*
 * Checks LineIndex, which maps between flat character positions and row/column pairs with one
 * character for each line break. It also checks FindText with its match-case and whole-word
 * options and a start and length that limit the search.
 */
#include "scrivel/editor/TextSearch.h"

#include <gtest/gtest.h>

using namespace scrivel;

TEST(LineIndex, EachLineBreakCountsAsOneCharacter)
{
    const LineIndex index = LineIndex::FromLines({"ab", "", "cde"}); // "ab\n\ncde"
    EXPECT_EQ(index.LineCount(), 3);
    EXPECT_EQ(index.TextLength(), 7);
    EXPECT_EQ(index.LineStart(0), 0);
    EXPECT_EQ(index.LineStart(1), 3);
    EXPECT_EQ(index.LineStart(2), 4);
    // Line numbers out of range are clamped to the first or last line.
    EXPECT_EQ(index.LineStart(9), 4);
    EXPECT_EQ(index.LineStart(-1), 0);
    struct Case
    {
        int position;
        RowCol expected;
    };
    // Positions are clamped as well: 99 gives the end of the last line {2,3}, and -5 gives {0,0}.
    for (const Case& c : {Case{0, {0, 0}}, Case{2, {0, 2}}, Case{3, {1, 0}}, Case{4, {2, 0}}, Case{7, {2, 3}},
                          Case{99, {2, 3}}, Case{-5, {0, 0}}})
        EXPECT_EQ(index.RowColOf(c.position), c.expected) << c.position;
    EXPECT_EQ(index.PositionOf(2, 1), 5);
    EXPECT_EQ(index.PositionOf(0, 10), 2);
    EXPECT_EQ(index.PositionOf(1, 5), 3);

    // An empty list still counts as one empty line.
    const LineIndex empty({});
    EXPECT_EQ(empty.LineCount(), 1);
    EXPECT_EQ(empty.RowColOf(3), (RowCol{0, 0}));
}

TEST(FindText, MatchCaseWholeWordAndRange)
{
    const std::string text = "PRINT X; print Xray; X_1 = X\n\xC9T\xC9 \xE9t\xE9";
    struct Case
    {
        const char* what;
        int start, length;
        SearchTypes types;
        int expected;
    };
    // The first SearchTypes field is match case and the second whole word. A length of -1 searches
    // to the end, and a range of length 6 from 0 stops before position 6. '_' counts as part of a
    // word, and an empty pattern or a start past the text finds nothing.
    const Case cases[] = {
        {"print", 0, -1, {}, 0},
        {"print", 1, -1, {}, 9},
        {"print", 0, -1, {true, false}, 9},
        {"PRINT", 1, -1, {true, false}, -1},
        {"x", 7, -1, {false, true}, 27}, // not in "Xray" nor "X_1"
        {"x", 7, -1, {}, 15},
        {"X", 0, 6, {}, -1}, // the range ends before the X
        {"X", 0, 7, {}, 6},
        {"\xC9T\xC9", 30, -1, {}, 33}, // É matches é without match case
        {"\xE9t\xE9", 0, -1, {true, true}, 33},
        {"", 0, -1, {}, -1},
        {"nothing", 0, -1, {}, -1},
        {"X", 100, -1, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindText(text, c.what, c.start, c.length, c.types), c.expected)
            << c.what << " from " << c.start;
}
