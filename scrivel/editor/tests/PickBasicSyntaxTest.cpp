/*
 * Checks the PICK BASIC keyword list, the lexer helpers and the colouring of single lines.
 * StyleMask turns the styles of a line into one letter per character, so each expected colouring
 * is a string as long as its line. The cases pin down case-blind keyword matching, labels at the
 * start of a line, comment starts, quoted text and bytes above 0x7F.
 */
#include "scrivel/editor/PickBasicSyntax.h"

#include "common/OmbryStringManip.h"

#include <gtest/gtest.h>

using namespace scrivel;

namespace {

// One letter a character: T text, K keyword, Q quoted, L label, C comment.
std::string StyleMask(std::string_view line)
{
    // Built once and shared by every call; its default constructor gives the same 347 words as
    // DefaultKeyWords.
    static const KeyWordList keyWords;
    std::string mask;
    for (StyleKind kind : ColourLineStyles(line, keyWords))
        mask += "TKQLCN"[static_cast<int>(kind)];
    return mask;
}

} // namespace

TEST(PickBasicKeyWords, TheDefaultListHoldsTheWordsOnceAndMatchesWithoutCase)
{
    const KeyWordList words;
    EXPECT_EQ(words.Words().size(), 347u);
    EXPECT_EQ(DefaultKeyWords().size(), 347u);
    // Entries with dots, percent, dollar and at signs match whole, and lower-case input matches
    // the upper-case entries.
    for (const char* word :
         {"PRINT", "print", "Screen.Init", "%fopen", "$INCLUDE", "@AM", "U$PL.MON.DATA", "uf070"})
        EXPECT_TRUE(words.Contains(word)) << word;
    // Matching is of whole entries: words that only start like an entry, parts of "USER EXITS", a
    // lone "%" and the empty string all fail.
    for (const char* word : {"", "USER", "EXITS", "PRINTS", "SCREENS", "%", "X"})
        EXPECT_FALSE(words.Contains(word)) << word;
    // "USER EXITS" is in the list but holds a blank, so no token ever matches it.
    EXPECT_TRUE(words.Contains("USER EXITS"));

    const KeyWordList own({"zeta", "Alpha", "ALPHA"});
    // A list of its own is upper-cased, sorted and kept free of duplicates, so "Alpha" and "ALPHA"
    // become one "ALPHA" before "ZETA".
    EXPECT_EQ(own.Words(), (std::vector<std::string>{"ALPHA", "ZETA"}));
    EXPECT_TRUE(own.Contains("alpha"));
    // Such a list replaces the default words instead of adding to them.
    EXPECT_FALSE(own.Contains("PRINT"));
}

TEST(PickBasicLexer, IntegersDelimitersAndCommentStarts)
{
    for (const char* text :
         {"10", "-5", "+7", "$FF", "x1f", "X1F", "0X1F", "0x0", "2147483647", "-2147483648", "$FFFFFFFF"})
        EXPECT_TRUE(ReadsAsInteger(text)) << text;
    // The limits are those of a 32-bit int: 2147483648 and nine hex digits fail, and so do a
    // prefix alone, fractions and inner blanks.
    for (const char* text : {"", "-", "$", "0x", "1.5", "12A", "A12", "2147483648", "$100000000", "1 2", "X"})
        EXPECT_FALSE(ReadsAsInteger(text)) << text;

    const std::string delimiters = " +-^~`_|\\/<>*!;=:[](),\"'";
    // All 256 byte values are checked against this set, so a character added to IsDelimiter has to
    // be added here too.
    for (int ch = 0; ch < 256; ++ch)
        EXPECT_EQ(IsDelimiter(static_cast<char>(ch)),
                  delimiters.find(static_cast<char>(ch)) != std::string::npos)
            << ch;

    EXPECT_TRUE(IsCommentStart("  * note"));
    EXPECT_TRUE(IsCommentStart("\t!bang"));
    EXPECT_FALSE(IsCommentStart("X = 1 * 2"));
    EXPECT_FALSE(IsCommentStart("   "));
    EXPECT_EQ(Trim(" \t a b \r"), "a b");
}

TEST(PickBasicColouring, StylesPerCharacter)
{
    struct Case
    {
        const char* line;
        const char* mask;
    };
    // In these cases a comment after ';' begins at the '*' and leaves the ';' as text, while a REM
    // after ';' makes the whole line a comment. Quote marks stay text and only their contents are
    // quoted, an unclosed quote stays text, and a number after GOSUB is not a label.
    const Case cases[] = {
        {"PRINT X", "KKKKKTT"},
        {"print x", "KKKKKTT"},
        {"10 PRINT X", "LLTKKKKKTT"},
        {"X1 = 5", "TTTTTT"}, // a variable, not a hex label
        {"xa = 5", "TTTTTT"},
        {"LOOP1: X = 1", "LLLLLLTTTTTT"},
        {"X := 1", "TTTTTT"},
        {"A = 1 ; * note", "TTTTTTTTCCCCCC"},
        {"A = 2 * 3", "TTTTTTTTT"},
        {"A = 1;! x", "TTTTTTCCC"},
        {"   * whole line", "CCCCCCCCCCCCCCC"},
        {"!bang", "CCCCC"},
        {"REM note", "CCCCCCCC"},
        {"rem note", "CCCCCCCC"},
        {"X = 1; REM note", "CCCCCCCCCCCCCCC"},
        {"REMOVE X FROM Y", "KKKKKKTTTKKKKTT"},
        {"PRINT \"A;B\"", "KKKKKTTQQQT"},
        {"PRINT 'say \"hi\"'", "KKKKKTTQQQQQQQQT"},
        {"CRT 'X", "KKKTTT"},
        {"CRT A\"BC\"", "KKKTTTQQT"},
        {"LAB: * note", "LLLLCCCCCCC"},
        {"10 * note", "LLCCCCCCC"},
        {"10: X", "LLLTT"},
        {"RETURN;", "KKKKKKT"},
        {"%READ(A)", "KKKKKTTT"},
        {"IF X THEN GOSUB 100", "KKTTTKKKKTKKKKKTTTT"},
        {"", ""},
        {"\x80\xff", "TT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleMask(c.line), c.mask) << '"' << c.line << '"';
}

TEST(PickBasicColouring, RunsJoinEqualNeighbours)
{
    using K = StyleKind;
    // Equal neighbours merge into (start, length, kind) runs: the two keywords give {0,2}, the
    // text gives {2,1} and the two comments give {3,2}.
    EXPECT_EQ(ToRuns({K::KeyWord, K::KeyWord, K::Text, K::Comment, K::Comment}),
              (std::vector<StyleRun>{{0, 2, K::KeyWord}, {2, 1, K::Text}, {3, 2, K::Comment}}));
    EXPECT_TRUE(ToRuns({}).empty());
}
