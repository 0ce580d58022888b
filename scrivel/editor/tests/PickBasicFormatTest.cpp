/*
 * Tests the Pick BASIC reformatter and the line-number helpers. ReformatLines takes lines and
 * FormatSettings of margin (spaceBoundary) and indent (spaceIndent). It places statements at the
 * margin plus the indent per open block and puts labels in front of the margin. Comment and blank
 * lines are left alone. Fixed tables check exact layouts. Generated programs, sample programs and
 * a fuzz corpus are run through the checks in FormatProperties. Further tests check idempotence,
 * zero settings, the running time on huge lines, RemoveBlankLines, and adding and stripping
 * five-digit line-number prefixes.
 */
#include "scrivel/editor/PickBasicFormat.h"
#include "scrivel/editor/LineNumbers.h"
#include "scrivel/editor/PickBasicSyntax.h"
#include "scrivel/editor/fuzz/FormatProperties.h"
#include "tests/support/WholeFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace scrivel;

namespace {

using Lines = std::vector<std::string>;

// Margin 5 and indent 3 are the settings most of the expected tables are written for.
Lines Format(const Lines& lines)
{
    return ReformatLines(lines, {5, 3});
}

// Every blank is dropped so that only the other characters are compared, since reformatting may
// move blanks and upper-case labels and nothing else.
std::string RemoveBlanks(std::string text)
{
    std::erase(text, ' ');
    return text;
}

} // namespace

TEST(PickBasicFormat, IndentsBlocksBySettings)
{
    struct Case
    {
        const char* what;
        Lines in, out;
    };
    // With margin 5 and indent 3, "IF A THEN" lands at column 5 and its body at 8. In the case
    // table CASE stands at 7 and its statements at 10, and END CASE goes back to 5. Labels keep
    // column 0: "10 X = 1" pads to "10   X = 1", and a named label is upper-cased and keeps its
    // colon. A trailing ";*" comment loses the blanks before its semicolon, while a plain ";"
    // statement break keeps them. A semicolon inside quotes is text.
    const Case cases[] = {
        {"if-else",
         {"IF A THEN", "X = 1", "END ELSE", "X = 2", "END"},
         {"     IF A THEN", "        X = 1", "     END ELSE", "        X = 2", "     END"}},
        {"case",
         {"BEGIN CASE", "CASE A = 1", "X = 1", "END CASE"},
         {"     BEGIN CASE", "       CASE A = 1", "          X = 1", "     END CASE"}},
        {"for on one line",
         {"FOR I = 1 TO 3; X = X + I; NEXT I", "Y = 1"},
         {"     FOR I = 1 TO 3; X = X + I; NEXT I", "     Y = 1"}},
        {"for-next",
         {"for i = 1 to 3", "x = i", "next i"},
         {"     for i = 1 to 3", "        x = i", "     next i"}},
        {"loop",
         {"LOOP", "READNEXT ID ELSE EXIT", "WHILE X DO", "REPEAT", "Z"},
         {"     LOOP", "        READNEXT ID ELSE EXIT", "        WHILE X DO", "     REPEAT", "     Z"}},
        {"locked",
         {"READU R FROM F, K LOCKED", "X = 1", "END"},
         {"     READU R FROM F, K LOCKED", "        X = 1", "     END"}},
        {"labels", {"10 X = 1", "lab: X = 1", "10: X = 1"}, {"10   X = 1", "LAB:  X = 1", "10   X = 1"}},
        {"label alone",
         {"LAB:", "10:", "10", "  main.loop:  ", "+9:", "+9"},
         {"LAB:", "10", "10", "MAIN.LOOP:", "+9", "+9"}},
        {"skipped lines",
         {"* comment", "  ! bang", "REMOVE X FROM Y", "rem note", "", "   "},
         {"* comment", "  ! bang", "REMOVE X FROM Y", "rem note", "", "   "}},
        {"trailing comment",
         {"X = 1 ; * note", "Y = 2 ; Z = 3"},
         {"     X = 1; * note", "     Y = 2 ; Z = 3"}},
        {"a quote closes only its own kind",
         {"X = \"'\" : \"a   ; * b\"", "Y = '\"' ; * real"},
         {"     X = \"'\" : \"a   ; * b\"", "     Y = '\"'; * real"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.in), c.out) << c.what;
}

TEST(PickBasicFormat, ANumberKeepsTheCharacterThatEndsIt)
{
    // Only a blank or a colon straight after the number belongs to the label; anything else starts
    // the statement: a comment, the rest of a continued call, an array element.
    struct Case
    {
        const char* in;
        const char* out;
    };
    // In each case the label is padded out to column 5: "20* note" gives 2 characters and 3
    // blanks. "11000" already fills the margin and gets one blank. In "10:=1" the colon begins
    // ":=" and stays with the statement, and "$1f" is upper-cased as a label.
    const Case cases[] = {
        {"11000*RETRIEVE(R9,C9)", "11000 *RETRIEVE(R9,C9)"},
        {"20* note", "20   * note"},
        {"1)", "1    )"},
        {"2,", "2    ,"},
        {"50(1) = 2", "50   (1) = 2"},
        {"10:X = 1", "10   X = 1"},
        {"10 X = 1", "10   X = 1"},
        {"10:=1", "10   :=1"},
        {"$1f* note", "$1F  * note"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format({c.in}), Lines{c.out}) << c.in;
}

TEST(PickBasicFormat, LoopTestsAndLoneThenOrElseKeepTheMargin)
{
    struct Case
    {
        const char* what;
        Lines in, out;
    };
    // UNTIL, a lone THEN or ELSE, and LOCKED on a line of their own sit at the loop or IF column
    // (5), while the body on either side stays at 8. "WHILE ... DO" and a bare WHILE stay in the
    // body. A WHILE or UNTIL line that ends in REPEAT closes the loop at 5.
    const Case cases[] = {
        {"until on its own line",
         {"LOOP", "X = 1", "UNTIL X > 5", "Y = 2", "REPEAT", "Z = 3"},
         {"     LOOP", "        X = 1", "     UNTIL X > 5", "        Y = 2", "     REPEAT", "     Z = 3"}},
        {"while ... do stands in the body",
         {"loop", "readnext id else exit", "while id do", "crt id", "repeat", "z"},
         {"     loop", "        readnext id else exit", "        while id do", "        crt id",
          "     repeat", "     z"}},
        {"while alone changes nothing",
         {"LOOP", "WHILE X", "X = X - 1", "REPEAT", "Z"},
         {"     LOOP", "        WHILE X", "        X = X - 1", "     REPEAT", "     Z"}},
        {"a while that closes the loop",
         {"LOOP", "X = X + 1", "WHILE X < 5 REPEAT", "Z"},
         {"     LOOP", "        X = X + 1", "     WHILE X < 5 REPEAT", "     Z"}},
        {"the test closes the loop",
         {"LOOP", "X = X + 1", "UNTIL X > 5 REPEAT", "Z = 3"},
         {"     LOOP", "        X = X + 1", "     UNTIL X > 5 REPEAT", "     Z = 3"}},
        {"a loop on one line",
         {"LOOP X = X + 1 UNTIL X > 5 REPEAT", "Z"},
         {"     LOOP X = X + 1 UNTIL X > 5 REPEAT", "     Z"}},
        {"then and else alone",
         {"IF A", "THEN", "X = 1", "END", "ELSE ;* other", "X = 2", "END", "Z"},
         {"     IF A", "     THEN", "        X = 1", "     END", "     ELSE;* other", "        X = 2",
          "     END", "     Z"}},
        {"locked alone",
         {"READU R FROM F, K", "LOCKED", "X = 1", "END ELSE", "X = 2", "END", "Z"},
         {"     READU R FROM F, K", "     LOCKED", "        X = 1", "     END ELSE", "        X = 2",
          "     END", "     Z"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.in), c.out) << c.what;
}

namespace {

// std::getline drops each LF, keeps any CR in its line, and gives no empty element after a final
// LF.
Lines SplitAtLineFeeds(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(PickBasicFormat, PropertiesHoldForGeneratedAndSamplePrograms)
{
    // Nothing but blanks and label case changes, a second run changes nothing, and balanced blocks
    // close in their opening column and give the margin back.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // The program comes from the seed, so the seed printed in a failure message reproduces it.
        checks::RandomChoices choices(seed);
        const checks::GeneratedProgram program = checks::GenerateProgram(choices);
        // One seed in four uses the default settings. The others draw both values from the same
        // choices, after the program has drawn its own.
        const FormatSettings settings =
            seed % 4 == 0 ? FormatSettings{5, 3} : FormatSettings{choices.Next(16), choices.Next(16)};
        // BalanceFault runs only when FormatFault found nothing, so the message names the first
        // fault.
        std::string fault = checks::FormatFault(program.lines, settings);
        if (fault.empty())
            fault = checks::BalanceFault(program, settings);
        ASSERT_EQ(fault, "") << "seed " << seed << ", margin " << settings.spaceBoundary << ", indent "
                             << settings.spaceIndent;
    }

    int samples = 0;
    // Only regular files in a directory named BP count as programs; everything else in the tree is
    // skipped.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SCRIVEL_SAMPLE_PROGRAM_DIR)) {
        if (!entry.is_regular_file() || entry.path().parent_path().filename() != "BP")
            continue;
        ++samples;
        const Lines program = SplitAtLineFeeds(ReadWhole(entry.path()));
        for (const FormatSettings settings :
             {FormatSettings{5, 3}, FormatSettings{0, 4}, FormatSettings{15, 15}})
            EXPECT_EQ(checks::FormatFault(program, settings), "") << entry.path();
    }
    // Requiring at least three samples makes an empty or moved sample directory fail the test
    // instead of passing with no checks.
    EXPECT_GE(samples, 3);

    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SCRIVEL_FORMAT_CORPUS_DIR)) {
        ++seeds;
        // Each corpus file is passed to FuzzInputFault as raw bytes.
        EXPECT_EQ(checks::FuzzInputFault(ReadWhole(entry.path())), "") << entry.path();
    }
    EXPECT_GE(seeds, 3);
}

TEST(PickBasicFormat, FormattingTwiceChangesNothing)
{
    // The program mixes number and named labels, with and without colons and with varying blanks,
    // plus lone labels, so the second run meets every label form already formatted.
    const Lines program = {"10 X = 1",
                           "lab: X = 1",
                           "10    Y = 2",
                           "LAB:    Z = 3",
                           "20: IF A THEN",
                           "X = 1",
                           "END ELSE ; * other",
                           "  X = 2",
                           "END",
                           "99",
                           "MAIN:",
                           "FOR I = 1 TO 3",
                           "NEXT I",
                           "lab:Z = 4",
                           "main.loop:N = 5",
                           "10000*",
                           "100"};
    const Lines once = Format(program);
    EXPECT_EQ(Format(once), once);
    // Extra blanks after a label collapse to the margin layout: "10    Y = 2" gives "10   Y = 2",
    // and "lab:Z = 4" gains blanks and upper case.
    EXPECT_EQ(once[2], "10   Y = 2");
    EXPECT_EQ(once[3], "LAB:  Z = 3");
    EXPECT_EQ(once[13], "LAB:  Z = 4");
    EXPECT_EQ(once[14], "MAIN.LOOP:  N = 5");
}

TEST(PickBasicFormat, MarginIsNeverClampedAndZeroSettingsOnlyTrim)
{
    // The two unmatched ENDs push the depth below zero, and it is not reset. Even the line after
    // IF A THEN stays at column 0 rather than 3.
    EXPECT_EQ(ReformatLines({"END", "END", "X = 1", "IF A THEN", "Y"}, {0, 3}),
              (Lines{"END", "END", "X = 1", "IF A THEN", "Y"}));
    // With both settings zero, only the leading blanks are removed.
    EXPECT_EQ(ReformatLines({"   IF A THEN", "      X = 1", "   END"}, {0, 0}),
              (Lines{"IF A THEN", "X = 1", "END"}));
}

TEST(PickBasicFormat, HugeLinesCostTheirLength)
{
    // Lines a hostile file may hold: each once took time in the square of its length.
    std::string labels;
    // The line is 500000 one-digit labels, each followed by a blank.
    for (int i = 0; i < 500000; ++i)
        labels += "1 ";
    std::string namedLabels;
    for (int i = 0; i < 300000; ++i)
        namedLabels += "a:;";
    // There are three huge single lines: digit labels, an X followed by a million semicolons, and
    // 300000 "a:;" groups followed by 200000 blanks.
    const std::string cases[] = {labels, "X" + std::string(1000000, ';'),
                                 namedLabels + std::string(200000, ' ')};
    const KeyWordList keyWords;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& line : cases) {
        const Lines formatted = Format({line});
        ASSERT_EQ(formatted.size(), 1u);
        // Compared with the upper-cased input, the formatted line may differ only in blanks.
        EXPECT_EQ(RemoveBlanks(formatted[0]), RemoveBlanks(UpperCase(line)));
        // ColourLineStyles gives exactly one style per character of the line.
        EXPECT_EQ(ColourLineStyles(line, keyWords).size(), line.size());
    }
    // The bound covers all three lines together and is loose, so only growth in the square of the
    // length would break it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(PickBasicFormat, RemoveBlankLinesKeepsTheOthersInOrder)
{
    // A line of blanks and tabs counts as blank, and "  C  " keeps its own blanks.
    EXPECT_EQ(RemoveBlankLines({"A", "", " \t ", "B", "  C  "}), (Lines{"A", "B", "  C  "}));
    EXPECT_TRUE(RemoveBlankLines({}).empty());
    EXPECT_TRUE(RemoveBlankLines({"", " "}).empty());
}

TEST(LineNumbers, PrefixIsFiveDigitsAndABlankAndOnlyAPrefixIsRemoved)
{
    // The number is zero-padded to five digits and followed by a blank; 100000 widens to six
    // digits.
    EXPECT_EQ(LineNumberPrefix(1), "00001 ");
    EXPECT_EQ(LineNumberPrefix(99999), "99999 ");
    EXPECT_EQ(LineNumberPrefix(100000), "100000 ");
    struct Case
    {
        const char* line;
        std::size_t length;
    };
    // The prefix length includes the blank: "00001 X" gives 6 and "123456 X" gives 7. Four digits,
    // a missing blank or a leading blank each give 0.
    for (const Case& c : {Case{"00001 X", 6}, Case{"00001 ", 6}, Case{"123456 X", 7}, Case{"0001 X", 0},
                          Case{"00001X", 0}, Case{"00001", 0}, Case{"", 0}, Case{" 00001 X", 0}})
        EXPECT_EQ(LineNumberPrefixLength(c.line), c.length) << c.line;

    const Lines text{"10 PRINT X", "", "00042 looks numbered"};
    const Lines numbered = AddLineNumbers(text);
    // Every line is numbered, the empty one too. RemoveLineNumbers strips exactly one prefix, so
    // the "00042 " that belongs to the text survives.
    EXPECT_EQ(numbered, (Lines{"00001 10 PRINT X", "00002 ", "00003 00042 looks numbered"}));
    EXPECT_EQ(RemoveLineNumbers(numbered), text);
    // Lines that carry no prefix come back unchanged.
    EXPECT_EQ(RemoveLineNumbers({"short", "X"}), (Lines{"short", "X"}));
}
