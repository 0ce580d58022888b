/*
 * Tests the local text-file layer: Cp1252 and UTF-16 conversion, line-break detection, splitting
 * and joining lines, parsing bytes into a LocalText and back, and reading and writing files with
 * their failures. Most file tests write raw bytes with WriteWhole into the fixture's
 * TempDirectory, run the function under test, and compare with ReadWhole, so each case checks
 * exact bytes. The round-trip cases feed ReadTextFile's result straight into WriteTextFile. They
 * pass only if the detected line break and the lastLineEnded flag survive inside the LocalText.
 */
#include "scrivel/editor/LocalTextFile.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace scrivel;

TEST(Cp1252, EveryByteMapsToOneCharacterAndBack)
{
    // Each of the 256 byte values appears once, in order, so an index equals its byte value and
    // text[0x80] below is the character for byte 0x80.
    std::string every(256, '\0');
    for (std::size_t byte = 0; byte < every.size(); ++byte)
        every[byte] = static_cast<char>(byte);
    const std::u16string text = Cp1252ToUtf16(every);
    // There is one UTF-16 unit per byte, with nothing dropped and no surrogate pairs, so the whole
    // round trip can be compared as one string.
    ASSERT_EQ(text.size(), every.size());
    EXPECT_EQ(Utf16ToCp1252(text), std::optional<std::string>(every));
    EXPECT_EQ(text[0x80], u'\u20AC');
    EXPECT_EQ(text[0x81], u'\u0081'); // undefined in the code page: kept as the C1 control
    // No byte decodes to U+0080, because byte 0x80 decodes to the euro sign, so the encoder has no
    // byte for it and gives nullopt.
    EXPECT_EQ(Utf16ToCp1252(u"\u0080"), std::nullopt);
    EXPECT_EQ(Utf16ToCp1252(u"\u2192"), std::nullopt);
    EXPECT_EQ(Utf16ToCp1252(u"caf\u00E9 \u20AC"), std::optional<std::string>("caf\xE9 \x80"));
    // A single character that cannot be encoded fails the whole string; it is neither dropped nor
    // replaced.
    EXPECT_EQ(Utf16ToCp1252(u"a\u2192b"), std::nullopt);
}

// Each test gets its own TempDirectory, and dir.File gives paths inside it.
class LocalTextFileTest : public ::testing::Test
{
protected:
    TempDirectory dir;
};

TEST_F(LocalTextFileTest, DetectsTheFirstLineBreak)
{
    struct Case
    {
        std::string bytes;
        std::string_view expected;
    };
    // Only the first break counts, so "a\nb\r\n" is LF even though a CRLF follows. A lone CR is
    // not a break. The last two cases bound the scan: with 999 x's the LF is byte 1001 and is
    // seen, and with 1000 it falls outside and the result is the LF default.
    const Case cases[] = {
        {"a\r\nb\n", CRLF},
        {"a\nb\r\n", LF},
        {"\r\n", CRLF},
        {"no break at all", LF},
        {"cr only\r", LF},
        {"", LF},
        {std::string(999, 'x') + "\r\n", CRLF}, // the LF is byte 1001
        {std::string(1000, 'x') + "\r\n", LF},  // the LF lies beyond the first 1001 bytes
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, so each detection sees only that case's bytes.
        const std::string file = dir.File("detect.txt");
        WriteWhole(file, c.bytes);
        EXPECT_EQ(DetectLineBreak(file), c.expected) << c.bytes.substr(0, 20);
    }
    // A missing file, an empty path, a directory and a FIFO all give LF instead of throwing.
    EXPECT_EQ(DetectLineBreak(dir.File("missing.txt")), LF);
    EXPECT_EQ(DetectLineBreak(""), LF);
    EXPECT_EQ(DetectLineBreak(dir.Path()), LF); // a directory reads as nothing
    // mkfifo returns 0 on success; the ASSERT stops the test before it probes a pipe that was
    // never made.
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    EXPECT_EQ(DetectLineBreak(dir.File("pipe")), LF); // without waiting for a writer
}

TEST_F(LocalTextFileTest, LoadAndSaveGiveTheSameBytesBack)
{
    // These are bytes 1 to 255 without LF and CR, so the string is a single line with no break of
    // its own. NUL is left out because a NUL in a line fails the read.
    std::string allBytes;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '\n' && byte != '\r')
            allBytes += static_cast<char>(byte);
    // The cases include breaks that are absent, mixed or trailing. "A\r\nB" must come back without
    // a final CRLF, so the missing last break has to be remembered.
    const std::string cases[] = {
        "A\r\nB\r\n",
        "A\nB",
        "",
        "\n",
        "A\r\nB",
        "X\n\n\n",
        "crlf\r\nfile\r\nwith a lone \r inside\r\n",
        "first\nsecond\r\nthird\n", // LF file: the CR stays part of its line
        allBytes + "\n" + allBytes,
        "\r\n\r\n",
    };
    for (const std::string& bytes : cases) {
        const std::string file = dir.File("round.txt");
        WriteWhole(file, bytes);
        WriteTextFile(file, ReadTextFile(file));
        EXPECT_EQ(ReadWhole(file), bytes);
    }
}

TEST_F(LocalTextFileTest, SplitsAndJoinsLines)
{
    using Lines = std::vector<std::string>;
    // Splitting at CRLF leaves an empty last element after the final break, and splitting the same
    // bytes at LF keeps each CR inside its line.
    EXPECT_EQ(SplitLines("a\r\nb\r\n", CRLF), (Lines{"a", "b", ""}));
    EXPECT_EQ(SplitLines("a\r\nb\r\n", LF), (Lines{"a\r", "b\r", ""}));
    // An empty string splits into one empty line, not into none.
    EXPECT_EQ(SplitLines("", LF), (Lines{""}));
    // A line ends at its first NUL; the break is at most two characters long.
    EXPECT_EQ(JoinLines({std::string("ab\0cd", 5), "e"}, LF), "ab\ne");
    EXPECT_EQ(JoinLines({"a", "b"}, "\r\n\r\n"), "a\r\nb");
    // No lines join to an empty string, with no break at all.
    EXPECT_EQ(JoinLines({}, CRLF), "");
}

TEST_F(LocalTextFileTest, TheLastLineBreakEndsALineAndStartsNone)
{
    // Each case pairs the bytes with the lines and the flag that ParseText should give; TextBytes
    // must rebuild the exact bytes from those two.
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
        bool lastLineEnded;
    };
    // "A\nB\n" and "A\nB" give the same lines and differ only in lastLineEnded. "\n" is one ended
    // empty line, and "" is one empty line that was not ended.
    const Case cases[] = {
        {"A\nB\n", {"A", "B"}, true}, {"A\nB", {"A", "B"}, false}, {"A\r\nB\r\n", {"A", "B"}, true},
        {"A\n\n", {"A", ""}, true},   {"\n", {""}, true},          {"", {""}, false},
    };
    for (const Case& c : cases) {
        const LocalText text = ParseText(c.bytes);
        EXPECT_EQ(text.lines, c.lines) << c.bytes;
        EXPECT_EQ(text.lastLineEnded, c.lastLineEnded) << c.bytes;
        // TextBytes inverts ParseText exactly, including whether a final break exists.
        EXPECT_EQ(TextBytes(text), c.bytes);
    }
    // Lines of other origin end every line, the last one too.
    EXPECT_EQ(TextBytes({{"A", "B"}, "\r\n"}), "A\r\nB\r\n");
    // 5,000 lines, each ended, are 5,000 lines.
    std::string thousands;
    // The final LF ends the 5000th line and starts no 5001st, so the count is exactly 5000.
    for (int i = 0; i < 5000; ++i)
        thousands += "X = 1\n";
    const std::string file = dir.File("lines.txt");
    WriteWhole(file, thousands);
    EXPECT_EQ(ReadTextFile(file).lines.size(), 5000u);
}

TEST_F(LocalTextFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    const std::string file = dir.File("item.bp");
    // The old content is longer than the new, so a write that only overwrote in place would leave
    // a tail that the exact-bytes check would catch.
    WriteWhole(file, "old content that is longer\n");
    WriteTextFile(file, {{"new"}, "\r\n"});
    EXPECT_EQ(ReadWhole(file), "new\r\n");
    // One directory entry remains, the saved file, so the replace leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // Saved through a link, the file it points to gets the text and the link stays.
    const std::string link = dir.File("link.bp");
    std::filesystem::create_symlink(file, link);
    // The third field is false, so the file gets the text with no trailing LF, as the next check
    // shows.
    WriteTextFile(link, {{"through the link"}, "\n", false});
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWhole(file), "through the link");
    // There are two entries, the file and the link, so the link was not replaced by a regular
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST_F(LocalTextFileTest, FailuresNameTheFileAndLoseNothing)
{
    WriteWhole(dir.File("binary.txt"), std::string("line 1\nab\0cd\n", 13));
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        const char* cause;
    };
    // Each error message must contain both the file name and a fragment of the cause, so the
    // surrounding wording is free.
    for (const Case& c :
         {Case{"missing.txt", "No such file"}, Case{"folder", "directory"},
          Case{"binary.txt", "Line 2 holds a NUL byte"}, Case{"pipe", "not a regular file"}}) {
        try {
            ReadTextFile(dir.File(c.name));
            // This is reached only if ReadTextFile returned normally.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ETextFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.cause), std::string::npos) << error.what();
        }
    }
    // These paths are removed so that the entry count at the end sees only what the write checks
    // create.
    std::filesystem::remove(dir.File("binary.txt"));
    std::filesystem::remove(dir.File("folder"));
    std::filesystem::remove(dir.File("pipe"));
    // A parent directory that does not exist makes WriteTextFile throw ETextFileError.
    EXPECT_THROW(WriteTextFile(dir.File("no/such/dir/x.txt"), {{"a"}, "\n"}), ETextFileError);

    // A file that cannot be replaced (its name is a directory) keeps what it had.
    const std::string blocked = dir.File("blocked");
    std::filesystem::create_directory(blocked);
    WriteWhole(blocked + "/inside", "kept");
    EXPECT_THROW(WriteTextFile(blocked, {{"a"}, "\n"}), ETextFileError);
    EXPECT_EQ(ReadWhole(blocked + "/inside"), "kept");
    // Only "blocked" is left in dir, so the failed write left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(LocalTextFileTest, AReadOnlyFileOrAnOverlongTextIsRefusedAndKept)
{
    const std::string readOnly = dir.File("readonly.bp");
    WriteWhole(readOnly, "kept\n");
    // Only owner read permission remains. The write must be refused with "read-only" in the
    // message and must leave the bytes as they were.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    try {
        WriteTextFile(readOnly, {{"new"}, "\n"});
        ADD_FAILURE() << "saved over a read-only file";
    } catch (const ETextFileError& error) {
        EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadWhole(readOnly), "kept\n");

    // Counted before the lines are made: each would cost a string.
    const std::string overlong = dir.File("overlong.txt");
    // Exactly kMaxTextLines line feeds load as kMaxTextLines lines (checked below), so the
    // trailing text makes this file one line over the limit.
    WriteWhole(overlong, std::string(kMaxTextLines, '\n') + "one more");
    try {
        ReadTextFile(overlong);
        ADD_FAILURE() << "loaded";
    } catch (const ETextFileError& error) {
        EXPECT_NE(std::string(error.what()).find("more than 1000000 lines"), std::string::npos)
            << error.what();
    }
    WriteWhole(overlong, std::string(kMaxTextLines, '\n'));
    // Each LF ends a line and the last one starts none, so the count equals the limit and the file
    // loads.
    EXPECT_EQ(ReadTextFile(overlong).lines.size(), kMaxTextLines);

    // So is a line too long to type into; the longest accepted is kept whole.
    const std::string wide = dir.File("wide.txt");
    // The third line is one character over kMaxLineLength, and the message numbers lines from 1.
    WriteWhole(wide, "A\r\nB\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\n");
    try {
        ReadTextFile(wide);
        ADD_FAILURE() << "loaded";
    } catch (const ETextFileError& error) {
        EXPECT_NE(std::string(error.what()).find("Line 3 has more than 10000 characters"), std::string::npos)
            << error.what();
    }
    WriteWhole(wide, "A\r\n" + std::string(kMaxLineLength, 'x') + "\r\n");
    // A line of exactly kMaxLineLength characters loads with all of them.
    EXPECT_EQ(ReadTextFile(wide).lines.at(1).size(), kMaxLineLength);
}
