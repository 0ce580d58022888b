/*
 * Tests ColourStore by writing each line's style kinds as one letter per character. StoreOf builds
 * a store from these masks, and MasksOf reads one back, so a case compares whole lines. The tests
 * cover typing and cutting through Apply, which lines lose their shown flag, edits that are
 * refused, marks split over runs, and line number prefixes added and dropped.
 */
#include "scrivel/editor/ColourStore.h"

#include <gtest/gtest.h>

#include <string>

using namespace scrivel;

namespace {

// One letter a character: T text, K keyword, Q quoted, L label, C comment, N line number; "?" for
// a line not coloured.
ColourStore StoreOf(const std::vector<std::string>& masks)
{
    ColourStore store;
    std::vector<int> lengths;
    for (const std::string& mask : masks)
        lengths.push_back(static_cast<int>(mask.size()));
    store.Reset(lengths);
    for (std::size_t row = 0; row < masks.size(); ++row) {
        if (masks[row].find('?') != std::string::npos)
            continue;
        std::vector<StyleKind> kinds;
        for (const char ch : masks[row])
            kinds.push_back(static_cast<StyleKind>(std::string("TKQLCN").find(ch)));
        store.SetRuns(static_cast<int>(row), ToRuns(kinds));
    }
    return store;
}

std::vector<std::string> MasksOf(const ColourStore& store)
{
    std::vector<std::string> masks;
    for (int row = 0; row < static_cast<int>(store.LineCount()); ++row) {
        if (!store.IsColoured(row)) {
            masks.emplace_back(static_cast<std::size_t>(store.Length(row)), '?');
            continue;
        }
        std::string& mask = masks.emplace_back();
        for (int column = 0; column < store.Length(row); ++column)
            mask += "TKQLCN"[static_cast<int>(store.KindAt(row, column))];
    }
    return masks;
}

} // namespace

TEST(ColourStore, FollowsTheTextAsItIsTypedAndCut)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> before;
        TextEdit edit;
        std::vector<std::string> after;
    };
    auto typed = [](int row, int column, int removed, std::vector<int> inserted, bool text = true) {
        TextEdit edit;
        edit.row = row;
        edit.column = column;
        edit.removed = removed;
        edit.inserted = std::move(inserted);
        edit.insertedText = text;
        return edit;
    };
    // Unlike the first case, where new text takes the kind before it, setting typedKind gives the
    // new characters that kind.
    TextEdit plain = typed(0, 5, 0, {2});
    plain.typedKind = StyleKind::Text;
    // A cut of 7 from row 0, column 1 removes "KT", a break, "TT", a break and "Q", leaving "K"
    // joined to "QC".
    const Case cases[] = {
        {"after a keyword", {"KKKKK"}, typed(0, 5, 0, {2}), {"KKKKKKK"}},
        {"the plain kind after a colouring", {"KKKKK"}, plain, {"KKKKKTT"}},
        {"at a line's start, the kind after", {"CCC"}, typed(0, 0, 0, {1}), {"CCCC"}},
        {"into an empty line", {"KK", ""}, typed(1, 0, 0, {3}), {"KK", "TTT"}},
        {"over a selection", {"TKKKT"}, typed(0, 1, 3, {1}), {"TTT"}},
        {"a line break keeps both parts",
         {"KKTQQ", "LL"},
         typed(0, 2, 0, {0, 0}, false),
         {"KK", "TQQ", "LL"}},
        {"joined lines keep both parts", {"KK", "CCC"}, typed(0, 2, 1, {0}), {"KKCCC"}},
        {"a cut across lines", {"KKT", "TT", "QQC"}, typed(0, 1, 7, {0}), {"KQC"}},
        {"lines of new text are coloured afresh",
         {"KKT", "LL"},
         typed(0, 1, 0, {1, 2}),
         {"??", "????", "LL"}},
        {"a line not yet coloured stays so", {"???", "KK"}, typed(0, 1, 0, {1}), {"????", "KK"}},
        {"a join with an uncoloured line", {"KK", "??"}, typed(0, 2, 1, {0}), {"????"}},
    };
    for (const Case& c : cases) {
        ColourStore store = StoreOf(c.before);
        for (int row = 0; row < static_cast<int>(store.LineCount()); ++row)
            store.SetShown(row);
        ASSERT_TRUE(store.Apply(c.edit)) << c.what;
        EXPECT_EQ(MasksOf(store), c.after) << c.what;
        // Only rows edit.row to edit.row + inserted.size() - 1 must lose their shown flag; a line
        // break at row 0 (inserted {0, 0}) leaves "LL" on row 2 shown.
        const int changedEnd = c.edit.row + static_cast<int>(c.edit.inserted.size());
        for (int row = 0; row < static_cast<int>(store.LineCount()); ++row)
            EXPECT_EQ(store.IsShown(row), row < c.edit.row || row >= changedEnd)
                << c.what << ": only the changed lines are painted again";
    }
}

TEST(ColourStore, RefusesAnEditThatDoesNotFitItsLines)
{
    ColourStore store = StoreOf({"KK", "T"});
    TextEdit edit;
    edit.row = 1;
    // Row 1 holds one character and is the last line, so five removed characters run past the
    // text.
    edit.removed = 5;
    EXPECT_FALSE(store.Apply(edit));
    // The store has rows 0 and 1 only.
    edit.row = 2;
    edit.removed = 0;
    EXPECT_FALSE(store.Apply(edit));
    // Row 0 is two characters long, so column 3 lies beyond it.
    edit.row = 0;
    edit.column = 3;
    EXPECT_FALSE(store.Apply(edit));
}

TEST(ColourStore, MarksLieOverTheRunsUntilClearedOrTheTextChanges)
{
    ColourStore store = StoreOf({"KKKTTQQ", "CC"});
    for (int row = 0; row < 2; ++row)
        store.SetShown(row);
    // As the expected runs show, the first two fields place the mark at column 2 for three
    // characters, so the keyword and text runs are split at its edges.
    const TextMark mark{2, 3, clRed, true, false, true};
    store.AddMark(0, mark);
    EXPECT_FALSE(store.IsShown(0));
    EXPECT_TRUE(store.IsShown(1));
    const std::vector<ShownRun> shown = store.Shown(0);
    const std::vector<ShownRun> expected = {{0, 2, StyleKind::KeyWord, std::nullopt},
                                            {2, 1, StyleKind::KeyWord, mark},
                                            {3, 2, StyleKind::Text, mark},
                                            {5, 2, StyleKind::Quoted, std::nullopt}};
    EXPECT_EQ(shown, expected);
    store.SetShown(0);
    // ClearMarks returns the rows that held marks and clears their shown flag so they are painted
    // again.
    EXPECT_EQ(store.ClearMarks(), std::vector<int>{0});
    EXPECT_FALSE(store.IsShown(0));
    // Without the mark, row 0 is back to its three runs of keyword, text and quoted.
    EXPECT_EQ(store.Shown(0).size(), 3u);

    store.AddMark(1, {0, 1, clRed, true, false, true});
    TextEdit edit;
    // Inserting at row 0 drops every mark, including the one on row 1, which the edit does not
    // touch.
    edit.inserted = {1};
    edit.insertedText = true;
    ASSERT_TRUE(store.Apply(edit));
    EXPECT_FALSE(store.HasMarks());
}

TEST(ColourStore, LineNumbersGoInFrontOfTheRunsAndComeOffAgain)
{
    ColourStore store = StoreOf({"KKT", "???", ""});
    for (int row = 0; row < 3; ++row)
        store.AddPrefix(row, 6, StyleKind::LineNumber);
    // A prefix lengthens an uncoloured line but leaves it uncoloured, and an empty line gets only
    // the prefix.
    EXPECT_EQ(MasksOf(store), (std::vector<std::string>{"NNNNNNKKT", "?????????", "NNNNNN"}));
    for (int row = 0; row < 3; ++row)
        store.DropPrefix(row, 6);
    EXPECT_EQ(MasksOf(store), (std::vector<std::string>{"KKT", "???", ""}));
}
