/*
 * Tests the editor's core without the main window: start-up options and the settings file, the
 * status texts, the go-to and format entries, the message texts, item list replies and the replace
 * pass limit. Most tests run a table of cases under SCOPED_TRACE, so a failure names its case. The
 * file tests create temporary files and remove them again.
 */
#include "scrivel/app/core/ItemListReply.h"
#include "scrivel/app/core/ReplacePass.h"
#include "scrivel/app/core/ScrivelEntries.h"
#include "scrivel/app/core/ScrivelMessages.h"
#include "scrivel/app/core/ScrivelStartup.h"
#include "scrivel/app/core/ScrivelStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// It ends with the delimiter, as ReadStartup requires of programDir. The cases expect it back
// whenever nothing else sets the command path.
const std::string kProgramDir = "/opt/scrivel/";

// One ReadStartup case holds the settings lines and the first argument, with nullopt meaning no
// argument. It also holds the expected commandPath, commandPathFromArgument and localFile.
struct StartupCase
{
    const char* name;
    std::vector<std::string> settings;
    std::optional<std::string> argument;
    std::string commandPath;
    bool fromArgument;
    std::string localFile;
};

TEST(ScrivelStartupTest, ArgumentsAndSettings)
{
    // An empty value, a lone "/", or a "path=" with nothing after it all fall back to the settings
    // value or to kProgramDir. "pat" is shorter than "path=", so it is taken as a local file.
    const std::vector<StartupCase> cases = {
        {"no settings, no argument", {}, std::nullopt, kProgramDir, false, ""},
        {"settings path", {"d3CommandPath=/srv/cmd/"}, std::nullopt, "/srv/cmd/", false, ""},
        {"empty settings value", {"D3COMMANDPATH="}, std::nullopt, kProgramDir, false, ""},
        {"delimiter alone", {"d3commandpath=/"}, std::nullopt, kProgramDir, false, ""},
        {"first match counts",
         {"x=1", "d3CommandPath=/a/", "d3CommandPath=/b/"},
         std::nullopt,
         "/a/",
         false,
         ""},
        {"path= lower", {}, std::string("path=/tmp/cmd/Conn/"), "/tmp/cmd/Conn/", true, ""},
        {"PaTh= mixed", {"d3CommandPath=/srv/"}, std::string("PaTh=/tmp/Conn"), "/tmp/Conn", true, ""},
        {"value keeps '='", {}, std::string("path=/tmp/a=b/"), "/tmp/a=b/", true, ""},
        {"path= alone keeps settings", {"d3CommandPath=/srv/"}, std::string("path="), "/srv/", false, ""},
        {"path= alone, no settings", {}, std::string("PATH="), kProgramDir, false, ""},
        {"local file", {}, std::string("/home/u/PROG.bp"), kProgramDir, false, "/home/u/PROG.bp"},
        {"short argument", {}, std::string("pat"), kProgramDir, false, "pat"},
        {"empty argument", {}, std::string(""), kProgramDir, false, ""},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartupOptions options = ReadStartup(kProgramDir, c.settings, c.argument);
        EXPECT_EQ(options.commandPath, c.commandPath);
        EXPECT_EQ(options.commandPathFromArgument, c.fromArgument);
        EXPECT_EQ(options.localFile, c.localFile);
    }
}

TEST(ScrivelStartupTest, SettingsFile)
{
    // The file is written in binary so its CR LF endings reach ReadSettingsFile as written. The
    // expected "DM" shows that the lines come back without them.
    auto path = std::filesystem::temp_directory_path() / "scrivel_core_test.inf";
    {
        std::ofstream out(path, std::ios::binary);
        out << "AccountDefault=DM\r\nd3CommandPath=/x/\r\nnoequals\r\n";
    }
    auto lines = ReadSettingsFile(path.string());
    // The file is removed as soon as it has been read, since the lines are already in memory.
    std::filesystem::remove(path);
    EXPECT_EQ(SettingValue(lines, "accountdefault"), "DM");
    EXPECT_EQ(ReadStartup(kProgramDir, lines, std::nullopt).accountDefault, "DM");
    // A line with no "=" has no name, so it never matches, not even its own text.
    EXPECT_EQ(SettingValue(lines, "noequals"), "");
    EXPECT_TRUE(
        ReadSettingsFile((std::filesystem::temp_directory_path() / "no such dir/x.inf").string()).empty());
}

// What stands in the settings file's place must neither hang nor flood the start-up.
TEST(ScrivelStartupTest, ASettingsFileThatIsNoFileReadsAsNone)
{
    namespace fs = std::filesystem;
    // The process id keeps this directory apart for each run. remove_all clears anything already
    // at that path.
    const fs::path dir = fs::temp_directory_path() / ("scrivel-inf-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "directory.inf");
    {
        std::ofstream(dir / "real.inf", std::ios::binary) << "AccountDefault=DM\n";
    }
    ASSERT_EQ(::mkfifo((dir / "fifo.inf").c_str(), 0600), 0);
    // A link to /dev/zero never ends if read without a limit. The link to real.inf must still
    // read, because links are followed.
    fs::create_symlink("/dev/zero", dir / "zero.inf");
    fs::create_symlink(dir / "real.inf", dir / "link.inf");
    // One byte is written, then the file is grown one byte past kMaxSettingsFileBytes, so only the
    // size limit can refuse it.
    std::ofstream(dir / "huge.inf").put('x');
    fs::resize_file(dir / "huge.inf", kMaxSettingsFileBytes + 1);
    const std::pair<const char*, std::string> cases[] = {
        {"fifo.inf", ""}, {"zero.inf", ""}, {"directory.inf", ""}, {"huge.inf", ""}, {"link.inf", "DM"},
    };
    for (const auto& [name, account] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SettingValue(ReadSettingsFile((dir / name).string()), "AccountDefault"), account);
    }
    fs::remove_all(dir);
}

TEST(ScrivelStatusTest, LocalAndD3Documents)
{
    StatusInput local;
    local.row = 2;
    local.lineCount = 10;
    local.col = 0;
    local.saved = false;
    local.localFileName = "/tmp/A.bp";
    StatusTexts t = MakeStatusTexts(local);
    EXPECT_EQ(t.line, "Line: 3 of 10");
    EXPECT_EQ(t.column, "Column: 0");
    EXPECT_EQ(t.saved, "Not Saved.");
    EXPECT_EQ(t.file, "File: /tmp/A.bp");
    EXPECT_EQ(t.caption, "d3 Scrivel :/tmp/A.bp");
    EXPECT_EQ(t.title, "Scrivel");

    StatusInput d3 = local;
    d3.saved = true;
    // A non-empty workingFile switches the texts to the D3 ones. The localFileName copied from the
    // local case is then ignored.
    d3.workingFile = "/cmd/123";
    d3.account = "DM";
    d3.fileName = "BP";
    d3.itemName = "PROG";
    d3.connectorLabel = "Conn";
    t = MakeStatusTexts(d3);
    EXPECT_EQ(t.saved, "Saved.");
    EXPECT_EQ(t.file, "d3File: DM,BP PROG [/cmd/123]");
    EXPECT_EQ(t.caption, "d3 Scrivel :BP PROG");
    EXPECT_EQ(t.title, "Scrivel - Conn: BP PROG");
}

TEST(ScrivelEntriesTest, GotoAndFormat)
{
    struct GotoCase
    {
        const char* text;
        int number;
        bool whole;
    };
    // "-3" counts as whole. The long run of digits saturates at 2147483647 and still counts as
    // whole, because every character was used.
    for (const GotoCase& c : std::vector<GotoCase>{{"10", 10, true},
                                                   {" 7 ", 7, true},
                                                   {"12abc", 12, false},
                                                   {"abc", 0, false},
                                                   {"-3", -3, true},
                                                   {"99999999999999", 2147483647, true},
                                                   {"", 0, false}}) {
        SCOPED_TRACE(c.text);
        GotoEntry e = ReadGotoEntry(c.text);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.wholeNumber, c.whole);
    }
    EXPECT_EQ(ReadFormatEntry("0"), 0);
    EXPECT_EQ(ReadFormatEntry("15"), 15);
    // 16 is one past the range, -1 is below it, and "5x" and "" are not whole numbers.
    EXPECT_EQ(ReadFormatEntry("16"), std::nullopt);
    EXPECT_EQ(ReadFormatEntry("-1"), std::nullopt);
    EXPECT_EQ(ReadFormatEntry("5x"), std::nullopt);
    EXPECT_EQ(ReadFormatEntry(""), std::nullopt);
}

TEST(ScrivelMessagesTest, Texts)
{
    EXPECT_EQ(TimeoutQuestionText(30000), "Timeout after 30 seconds.\r\n\r\rDo you want to wait longer?");
    EXPECT_EQ(TimeoutQuestionText(5500), "Timeout after 5 seconds.\r\n\r\rDo you want to wait longer?");
    EXPECT_EQ(WholeFileConfirmText("Catalog", "BP"),
              "Please Confirm that you want to Catalog the entire BPFile!");
    EXPECT_EQ(SearchFromBeginningText("X"), "\"X\" not found.\r\nDo you want to search from the beginning?");
    // CR LF gives one break and each lone CR gives one more, while the LF is kept as it is, giving
    // "a\nb\n\nc\nd".
    EXPECT_EQ(DisplayLineBreaks("a\r\nb\r\rc\nd"), "a\nb\n\nc\nd");
}

TEST(ItemListReplyTest, HeadAndItems)
{
    // The caption is "Items for " followed by the head. Empty item lines are dropped, and the
    // order alpha, BETA, ZED shows that items are sorted without regard to case.
    ItemListReply r = ParseItemListReply("BP\r\n\r\nZED\r\nalpha\r\n\r\nBETA\r\n");
    EXPECT_EQ(r.caption, "Items for BP");
    EXPECT_EQ(r.items, (std::vector<std::string>{"alpha", "BETA", "ZED"}));

    // Without an empty line, the whole reply becomes the caption and there are no items.
    r = ParseItemListReply("DM,BP\r\nno empty line\r\n");
    EXPECT_EQ(r.caption, "Items for DM,BP\r\nno empty line\r\n");
    EXPECT_TRUE(r.items.empty());

    // An empty head gives the bare "Items for ". A last item with no line break after it is still
    // taken.
    r = ParseItemListReply("\r\n\r\nB\r\nA");
    EXPECT_EQ(r.caption, "Items for ");
    EXPECT_EQ(r.items, (std::vector<std::string>{"A", "B"}));
}

TEST(ReplacePassTest, LimitStopsAtPassStart)
{
    // Pass begins at 10; after wrapping only matches before the (moving) start are offered.
    ReplacePassLimit limit(10);
    EXPECT_TRUE(limit.Allows(50));
    limit.Replaced(12, 2, 6); // after the start: no shift
    limit.Wrapped();
    EXPECT_TRUE(limit.Allows(3));
    limit.Replaced(3, 2, 6); // before the start: it moves by 4
    // The start is now 14, so 13 still comes before it, and 14, where the pass began, is refused.
    EXPECT_TRUE(limit.Allows(13));
    EXPECT_FALSE(limit.Allows(14));
}

} // namespace
