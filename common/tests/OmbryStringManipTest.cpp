/*
 * Table-style checks of the string helpers: text around separators, counting, stripping, case
 * handling, trimming, hex digits, replacement, delimited fields and file-name escaping. The
 * expectations record the edge cases that callers rely on. These are empty search texts, missing
 * separators, field numbers out of range, and byte values that must survive escaping and
 * unescaping.
 */
#include "common/OmbryStringManip.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, SubTextsAndCounts)
{
    // An empty separator counts as not found, so TextBefore returns the whole text and TextAfter
    // returns nothing.
    EXPECT_EQ(TextBefore("abc", ""), "abc");
    EXPECT_EQ(TextBefore("abc", "x"), "abc");
    EXPECT_EQ(TextBefore("a=b=c", "="), "a");
    EXPECT_EQ(TextAfter("abc", ""), "");
    EXPECT_EQ(TextAfter("abc", "c"), "");
    EXPECT_EQ(TextAfter("abc", "x"), "");
    EXPECT_EQ(TextAfter("a=b=c", "="), "b=c");
    EXPECT_EQ(TextBetween("x=1;y", "=", ";"), "1");
    EXPECT_EQ(TextBetween("x=1;y", "#", ";"), "");
    EXPECT_EQ(TextBetween("x=1", "=", ";"), "1");
    // Matches do not overlap: "aaa" holds "aa" once, because counting resumes after each match.
    EXPECT_EQ(CountOccurrences("aaa", "aa"), 1);
    EXPECT_EQ(CountOccurrences("abab", "ab"), 2);
    EXPECT_EQ(CountOccurrences("abc", ""), 0);
    EXPECT_EQ(StripChars("a-b_c", "-_"), "abc");
    EXPECT_EQ(StripChars("abc", ""), "abc");
    EXPECT_EQ(StripChars("", "a"), "");
}

// Only ASCII letters change case; a prefix is not the same name.
TEST(TextHelpers, CaseBlanksAndHexDigits)
{
    // Bytes above 127, such as 0xC4 here, keep their value.
    EXPECT_EQ(Lower("Scrivel.COMMAND \xC4"), "scrivel.command \xC4");
    EXPECT_TRUE(SameWithoutCase("BrackleEditordata", "brackleeditordata"));
    EXPECT_FALSE(SameWithoutCase("Copy", "copy2"));
    EXPECT_TRUE(LessWithoutCase("alpha", "Beta"));
    // "Beta" and "beta" are equal without case, so neither is less than the other.
    EXPECT_FALSE(LessWithoutCase("Beta", "beta"));
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    // Control bytes such as 0x01 are trimmed along with blanks, so this text trims to empty.
    EXPECT_EQ(Trim(" \x01 "), "");
    EXPECT_EQ(HexValue('7'), 7);
    EXPECT_EQ(HexValue('f'), 15);
    EXPECT_EQ(HexValue('F'), 15);
    EXPECT_EQ(HexValue('g'), -1);
}

TEST(TextHelpers, ReplaceAll)
{
    EXPECT_EQ(ReplaceAll("", "a", "b"), "");
    EXPECT_EQ(ReplaceAll("abab", "ab", "x"), "xx");
    EXPECT_EQ(ReplaceAll("aa", "a", "aa"), "aaaa"); // inserted text is not scanned again
    EXPECT_EQ(ReplaceAll("abc", "bcd", "x"), "abc");
    // The literal is split so that "b" is not read as a further hex digit of the escape; the
    // length 3 takes exactly the three bytes.
    EXPECT_EQ(ReplaceAll(std::string("a\x03"
                                     "b",
                                     3),
                         "\x03", "\r\n"),
              "a\r\nb");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc"); // empty search text: unchanged, no endless loop
}

// One field-access case: the text, the field number, what GetField reads, and what SetField gives
// with "x" as the value. An empty set means refused.
struct FieldCase
{
    const char* s;
    int n;
    const char* get;
    const char* set; // with "x"
};

TEST(TextHelpers, GetAndSetField)
{
    // Fields count from 1. Setting the last field adds a trailing delimiter, so field 3 of "a;b;c"
    // becomes "a;b;x;". Field 0, negative numbers and numbers past the last field are empty for
    // both helpers, while an empty field between delimiters, as in "a;;c", can still be set.
    const FieldCase cases[] = {
        {"a;b;c", 1, "a", "x;b;c"},
        {"a;b;c", 2, "b", "a;x;c"},
        {"a;b;c", 3, "c", "a;b;x;"},
        {"a;b;c", 4, "", ""},
        {"a;b;c", 5, "", ""},
        {"a;b;c", 0, "", ""},
        {"a;;c", 2, "", "a;x;c"},
        {"a", 1, "a", "x;"},
        {"a", 3, "", ""},
        {"a;b", 2, "b", "a;x;"},
        {"", 1, "", ""},
        {"a;b", -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " field " + std::to_string(c.n));
        EXPECT_EQ(GetField(c.s, ';', c.n), c.get);
        EXPECT_EQ(SetField(c.s, ';', c.n, "x"), c.set);
    }
    // A NUL delimiter is refused by both helpers.
    EXPECT_EQ(GetField("a;b", '\0', 1), "");
    EXPECT_EQ(SetField("a;b", '\0', 1, "x"), "");
}

TEST(FileNames, EscapeAndUnescape)
{
    // Each character that is unsafe in a path becomes % and two uppercase hex digits. % itself is
    // escaped too, so unescaping cannot mistake literal text for an escape.
    EXPECT_EQ(EscapeFileName("a:b/c"), "a%3Ab%2Fc");
    EXPECT_EQ(EscapeFileName("\\/:*?\"<>|"), "%5C%2F%3A%2A%3F%22%3C%3E%7C");
    EXPECT_EQ(EscapeFileName("Prod D3"), "Prod D3");
    EXPECT_EQ(EscapeFileName("50%"), "50%25");
    EXPECT_EQ(UnescapeFileName("a%3Ab%2Fc"), "a:b/c");
    // "%00" is left as written, so unescaping never produces a NUL byte. Malformed escapes ("%zz",
    // a trailing "%", "%4g") also stay literal. A single digit at the end of the text is decoded:
    // "%4" gives byte 4.
    EXPECT_EQ(UnescapeFileName("a%00"), "a%00");
    EXPECT_EQ(UnescapeFileName("%00x"), "%00x");
    EXPECT_EQ(UnescapeFileName("%zz"), "%zz");
    EXPECT_EQ(UnescapeFileName("50%"), "50%");
    EXPECT_EQ(UnescapeFileName("%4"), "\x04");
    EXPECT_EQ(UnescapeFileName("%41x"), "Ax");
    EXPECT_EQ(UnescapeFileName("%4g"), "%4g");
    EXPECT_EQ(UnescapeFileName(""), "");
}

TEST(FileNames, DangerousNamesStayChildrenOfTheDirectory)
{
    // These three names would denote the directory itself or its parent. Escaping must turn each
    // into a different name without a slash, while "..x" is harmless and stays as it is.
    for (std::string name : {"", ".", ".."}) {
        std::string escaped = EscapeFileName(name);
        EXPECT_FALSE(escaped.empty());
        EXPECT_NE(escaped, ".");
        EXPECT_NE(escaped, "..");
        EXPECT_EQ(escaped.find('/'), std::string::npos);
    }
    EXPECT_EQ(EscapeFileName("..x"), "..x");
}

TEST(FileNames, EveryNameSurvivesTheRoundTrip)
{
    const std::string names[] = {
        "", ".", "..", "%41", "a%", "%%", "%2E", "x:y", "100% sure", "a|b<c>d", std::string("\x01\xff", 2)};
    for (const auto& name : names)
        EXPECT_EQ(UnescapeFileName(EscapeFileName(name)), name) << name;
    // Every single byte value from 0 to 255 must come back unchanged.
    for (int c = 0; c < 256; ++c) {
        std::string name(1, static_cast<char>(c));
        EXPECT_EQ(UnescapeFileName(EscapeFileName(name)), name) << c;
    }
}

} // namespace
