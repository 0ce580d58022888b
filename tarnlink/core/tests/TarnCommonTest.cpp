/*
 * Tests for TTarnSetting, the profile kept in a "<name>.d3c" file, and for the ListConnections and
 * MakeActionGridRows helpers. Each Profile test writes text into its own temporary directory
 * through Load, builds the profile from a name and that directory, and checks what the getters
 * read. It then checks how setters and the Set*Text calls rewrite the line list and how SaveFile
 * and LoadFile handle the file. The profile lines fall into three kinds: settings (the first line
 * for each known key, matched without case), KEYMAP_EX- lines, and actions (every other line).
 * Many expected values here pin down that split and the order in which a rebuild writes the lines
 * back.
 */
#include "tarnlink/core/TarnCommon.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// A profile whose file holds text, in a directory of its own.
class Profile : public ::testing::Test
{
protected:
    // dir.Path() ends in a separator, so the name and extension are joined straight onto it; the
    // name defaults to "Prod".
    TTarnSetting Load(const std::string& text, const std::string& name = "Prod")
    {
        WriteWhole(dir.Path() + name + ".d3c", text);
        return TTarnSetting(name, dir.Path());
    }

    TempDirectory dir;
};

TEST_F(Profile, MissingFileGivesEveryDefault)
{
    // No file named "none.d3c" exists, so the profile starts with no lines and every getter falls
    // back to its default, such as port 23.
    TTarnSetting profile("none", dir.Path());
    EXPECT_TRUE(profile.Lines().empty());
    EXPECT_EQ(profile.GetPort(), 23);
    EXPECT_EQ(profile.GetHost(), "");
    EXPECT_FALSE(profile.IsAutoLogin());
    EXPECT_FALSE(profile.GetScrivelCheck());
    EXPECT_EQ(profile.GetQuorlVersion(), 0);
    EXPECT_EQ(profile.GetActionsText(), "");
}

TEST_F(Profile, ValuesAsRead)
{
    struct Case
    {
        const char* line;
        int port;
        bool autoLogin;
        bool check;
    };
    // Each case is loaded as a one-line CRLF file. A port that is not a number, or that is too
    // large to read, falls back to 23. Only "y" and "yes" turn the check on here; "Y", " y" and
    // "N" leave it off.
    const Case cases[] = {
        {"PORT=2323", 2323, false, false},       {"port=x23", 23, false, false},
        {"PORT=99999999999", 23, false, false},  {"CONNECTMETHOD=1", 23, true, false},
        {"CONNECTMETHOD=abc", 23, false, false}, {"SCRIVELCHECK=y", 23, false, true},
        {"SCRIVELCHECK=yes", 23, false, true},   {"SCRIVELCHECK=Y", 23, false, false},
        {"SCRIVELCHECK= y", 23, false, false},   {"SCRIVELCHECK=N", 23, false, false},
    };
    for (const Case& c : cases) {
        const TTarnSetting profile = Load(std::string(c.line) + "\r\n");
        EXPECT_EQ(profile.GetPort(), c.port) << c.line;
        EXPECT_EQ(profile.IsAutoLogin(), c.autoLogin) << c.line;
        EXPECT_EQ(profile.GetScrivelCheck(), c.check) << c.line;
    }
}

TEST_F(Profile, QuorlReadAndSetOnlyWhenWellFormed)
{
    // The value splits at its first ";": the version is 2 and the phrase is the rest,
    // "left;right".
    TTarnSetting profile = Load("QUORL=2;left;right\r\n");
    EXPECT_EQ(profile.GetQuorlVersion(), 2);
    EXPECT_EQ(profile.GetQuorlPhrase(), "left;right") << "a phrase may hold \";\"";

    // A version of 3, a version that is not a number, a negative version or a missing ";" is
    // refused, and the stored value stays as it was.
    for (const char* ignored : {"3;x", "a;x", "2", "-1;x"}) {
        profile.SetQuorl(ignored);
        EXPECT_EQ(profile.GetQuorl(), "2;left;right") << ignored;
    }
    profile.SetQuorl("0;");
    EXPECT_EQ(profile.GetQuorl(), "0;");
    EXPECT_EQ(profile.GetQuorlVersion(), 0);
    profile.SetQuorl("1;pass");
    EXPECT_EQ(profile.GetQuorlVersion(), 1);
    EXPECT_EQ(profile.GetQuorlPhrase(), "pass");
    // An empty value removes the QUORL line instead of writing "QUORL=", which leaves the list
    // empty.
    profile.SetQuorl("");
    EXPECT_EQ(profile.GetQuorl(), "");
    EXPECT_TRUE(profile.Lines().empty());
}

TEST_F(Profile, NamesMatchWithoutCaseAndFirstLineCounts)
{
    // "host" matches HOST without case, and the first matching line is the setting, so the host is
    // "one" and "HOST=two" counts as an action.
    TTarnSetting profile = Load("host=one\r\nHOST=two\r\nlogin:=user<13>\r\n");
    EXPECT_EQ(profile.GetHost(), "one");
    // The first matching line is overwritten where it stands, written with the key as spelled in
    // the call.
    profile.SetAction("HoSt", "three");
    EXPECT_EQ(profile.Lines()[0], "HoSt=three") << "replaced in place, by the key as named";
    EXPECT_EQ(profile.GetActionsText(), "HOST=two\r\nlogin:=user<13>\r\n")
        << "a second line of a setting key is an action";
    // An empty value removes the line, so the old second HOST line moves up to become the setting:
    // "two".
    profile.SetAction("host", "");
    EXPECT_EQ(profile.GetHost(), "two");
    profile.SetAction("new", "x");
    EXPECT_EQ(profile.Lines().back(), "new=x");
}

TEST_F(Profile, OnConnectKeepsLineBreaksAsCodes)
{
    TTarnSetting profile("p", dir.Path());
    // CR is stored as <13> and LF as <10>, which keeps the value on a single profile line.
    profile.SetOnConnect("user\rpass\r\n");
    EXPECT_EQ(profile.GetOnConnect(), "user<13>pass<13><10>");
    ASSERT_EQ(profile.Lines().size(), 1u);
}

TEST_F(Profile, OnlyLinesBeginningWithThePrefixAreKeyMapLines)
{
    // Only the second line starts with the prefix. A line that contains it further on, even in its
    // value, stays an action.
    const TTarnSetting profile = Load("PORT=23\r\n"
                                      "KEYMAP_EX-F1=<27>OP\r\n"
                                      "say KEYMAP_EX-x=yes\r\n"
                                      "prompt=KEYMAP_EX-\r\n");
    EXPECT_EQ(profile.GetKeyMapText(), "KEYMAP_EX-F1=<27>OP\r\n");
    EXPECT_EQ(profile.GetActionsText(), "say KEYMAP_EX-x=yes\r\nprompt=KEYMAP_EX-\r\n");
}

TEST_F(Profile, RebuildKeepsEveryLineWholeAndInOrder)
{
    const std::string text = "HOST=d3\r\n"
                             "a=1\r\n"
                             "KEYMAP_EX-F1=<27>OP\r\n"
                             "b=2\r\n"
                             "KEYMAP_EX-F2=<27>OQ\r\n"
                             "SCRIVELCHECK=y\r\n"
                             "CONNECTMETHOD=1\r\n"
                             "PORT=abc\r\n";
    struct Case
    {
        const char* name;
        std::function<void(TTarnSetting&)> edit;
        std::vector<std::string> lines;
    };
    // Every case starts from a fresh load of text (see the loop). The rebuild puts PORT,
    // CONNECTMETHOD and HOST first and writes PORT as the 23 it read from "abc". Actions come next
    // and key-map lines last, unless a new key map is set, in which case it goes ahead of the
    // actions.
    const std::vector<Case> cases = {
        {"empty actions keep the key map",
         [](TTarnSetting& p) { p.SetActionsText(""); },
         {"PORT=23", "CONNECTMETHOD=1", "HOST=d3", "KEYMAP_EX-F1=<27>OP", "KEYMAP_EX-F2=<27>OQ"}},
        {"a word becomes one action",
         [](TTarnSetting& p) { p.SetActionsText("word"); },
         {"PORT=23", "CONNECTMETHOD=1", "HOST=d3", "word=", "KEYMAP_EX-F1=<27>OP", "KEYMAP_EX-F2=<27>OQ"}},
        {"actions without a last line break",
         [](TTarnSetting& p) { p.SetActionsText("x=1\r\ny=2"); },
         {"PORT=23", "CONNECTMETHOD=1", "HOST=d3", "x=1", "y=2", "KEYMAP_EX-F1=<27>OP",
          "KEYMAP_EX-F2=<27>OQ"}},
        {"new key map before the actions",
         [](TTarnSetting& p) { p.SetKeyMapText("KEYMAP_EX-F3=c"); },
         {"PORT=23", "CONNECTMETHOD=1", "HOST=d3", "KEYMAP_EX-F3=c", "a=1", "b=2"}},
        {"same text twice changes nothing more",
         [](TTarnSetting& p) {
             // Reading the actions back and setting them again must give the same lines each time,
             // so a round trip neither adds nor reorders anything.
             p.SetActionsText(p.GetActionsText());
             p.SetActionsText(p.GetActionsText());
         },
         {"PORT=23", "CONNECTMETHOD=1", "HOST=d3", "a=1", "b=2", "KEYMAP_EX-F1=<27>OP",
          "KEYMAP_EX-F2=<27>OQ"}},
    };
    for (const Case& c : cases) {
        TTarnSetting profile = Load(text);
        c.edit(profile);
        EXPECT_EQ(profile.Lines(), c.lines) << c.name;
    }
}

TEST_F(Profile, DeleteActionCountsActionsOnly)
{
    // Indices count only action lines: index 0 is "a=1", while 2 and -1 lie outside the two
    // actions and change nothing.
    TTarnSetting profile = Load("PORT=1\r\nHOST=h\r\nKEYMAP_EX-F1=x\r\na=1\r\nb=2\r\n");
    profile.DeleteAction(2);
    profile.DeleteAction(-1);
    EXPECT_EQ(profile.GetActionsText(), "a=1\r\nb=2\r\n");
    profile.DeleteAction(0);
    EXPECT_EQ(profile.Lines(), (std::vector<std::string>{"PORT=1", "HOST=h", "KEYMAP_EX-F1=x", "b=2"}));
}

TEST_F(Profile, FilesReadAnyLineBreakAndAreWrittenWithCrLf)
{
    // A bare CR, a bare LF and CRLF each end a line, and a last line with no break is still kept.
    TTarnSetting profile = Load("PORT=24\rHOST=h\na=1\r\nlast=x");
    EXPECT_EQ(profile.Lines(), (std::vector<std::string>{"PORT=24", "HOST=h", "a=1", "last=x"}));
    profile.SetHost("other");
    profile.SaveFile();
    // On save, every line is written with CRLF, including the last one.
    EXPECT_EQ(ReadWhole(dir.Path() + "Prod.d3c"), "PORT=24\r\nHOST=other\r\na=1\r\nlast=x\r\n");
    EXPECT_EQ(TTarnSetting("Prod", dir.Path()).GetHost(), "other");
    // An empty file gives no lines, not one empty line.
    EXPECT_TRUE(Load("").Lines().empty());
}

TEST_F(Profile, FileErrorsAreRaisedAndLoseNothing)
{
    TTarnSetting profile = Load("HOST=h\r\n");
    // A failed load throws and keeps the lines already held, so the host is still "h".
    EXPECT_THROW(profile.LoadFile(dir.Path() + "missing.d3c"), std::runtime_error);
    EXPECT_EQ(profile.GetHost(), "h");
    EXPECT_THROW(profile.SaveFile(dir.Path() + "no/such/dir.d3c"), std::runtime_error);

    // A directory that holds the target name makes the save fail after the directory exists.
    std::filesystem::create_directory(dir.Path() + "taken.d3c");
    EXPECT_THROW(profile.SaveFile(dir.Path() + "taken.d3c"), std::runtime_error);
    // The directory should hold only Prod.d3c and the taken.d3c directory, so a count of 2 shows
    // the failed saves left nothing else behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 2) << "no temporary file is left behind";
}

// A file the reader would refuse is never written: the profile would drop out of the list.
TEST_F(Profile, AProfileLargerThanTheReaderTakesIsNotWritten)
{
    TTarnSetting profile = Load("HOST=h\r\n");
    // "HOST=" plus CRLF is 7 bytes, so a host of kMaxProfileBytes - 7 characters makes a file of
    // exactly kMaxProfileBytes. That size is still written, listed and read back.
    const size_t lineEnd = std::string_view("HOST=\r\n").size();
    profile.SetHost(std::string(kMaxProfileBytes - lineEnd, 'h'));
    profile.SaveFile();
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "Prod.d3c"), kMaxProfileBytes);
    EXPECT_EQ(ListConnections(dir.Path()), "Prod\r\n");
    EXPECT_EQ(TTarnSetting("Prod", dir.Path()).GetHost().size(), kMaxProfileBytes - lineEnd);

    // One more byte makes the file too large: SaveFile throws EInputError, and the file and the
    // listing stay as they were before.
    profile.SetHost(std::string(kMaxProfileBytes - lineEnd + 1, 'h'));
    try {
        profile.SaveFile();
        ADD_FAILURE() << "saved";
    } catch (const EInputError& error) {
        EXPECT_NE(std::string(error.what()).find("more than the 32 MB a profile may hold"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "Prod.d3c"), kMaxProfileBytes);
    EXPECT_EQ(ListConnections(dir.Path()), "Prod\r\n");
}

TEST_F(Profile, ListConnectionsDecodesNames)
{
    EXPECT_EQ(ListConnections(dir.Path()), "");
    // The ":" in the name is written as "%3A" in the file name, and ListConnections turns it back
    // into ":".
    TTarnSetting named("a:b", dir.Path());
    named.SetHost("h");
    named.SaveFile();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "a%3Ab.d3c"));
    WriteWhole(dir.Path() + ".d3c", "");
    WriteWhole(dir.Path() + "other.txt", "");
    // The listing is sorted, with each name followed by CRLF, and works on a path without its
    // trailing separator. ".d3c" lists as the empty name, so the output starts with CRLF, and
    // other.txt is left out.
    EXPECT_EQ(ListConnections(dir.Path().substr(0, dir.Path().size() - 1)), "\r\na:b\r\n");
    // The empty name has a file of its own and lists as the empty name it was saved under.
    std::filesystem::remove(dir.Path() + ".d3c");
    // The unnamed profile saves to the same ".d3c" file that was just removed, so the listing
    // comes out as before.
    TTarnSetting unnamed("", dir.Path());
    unnamed.SetHost("u");
    unnamed.SaveFile();
    EXPECT_EQ(ListConnections(dir.Path()), "\r\na:b\r\n");
    EXPECT_EQ(TTarnSetting("", dir.Path()).GetHost(), "u");
}

TEST_F(Profile, ListConnectionsTakesRegularD3cFilesOfAnyCaseInNameOrder)
{
    // The ".d3c" extension matches in any case and must follow a name. "d3c", ".d3c.bak" and ".d3"
    // are not listed, and neither is a name holding the byte 0x01.
    for (const char* name : {"b.D3C", "a.d3C", "c.d3c.bak", "d3c", "e.d3", "f\x01.d3c"})
        WriteWhole(dir.Path() + name, "");
    std::filesystem::create_directory(dir.Path() + "folder.d3c");
    WriteWhole(dir.Path() + "big.d3c", "");
    // A file one byte over kMaxProfileBytes is left out of the listing, as is the folder.d3c
    // directory.
    std::filesystem::resize_file(dir.Path() + "big.d3c", kMaxProfileBytes + 1);
    // Symbolic links ending in .d3c are listed, even the one whose target does not exist.
    std::filesystem::create_symlink(dir.Path() + "a.d3C", dir.Path() + "link.d3c");
    std::filesystem::create_symlink(dir.Path() + "gone", dir.Path() + "dangling.d3c");
    EXPECT_EQ(ListConnections(dir.Path()), "a\r\nb\r\ndangling\r\nlink\r\n");
}

TEST(ActionGridRows, AtLeastTenRowsWithHeader)
{
    // Three actions still give 10 rows; twelve give 13, one more than the actions.
    EXPECT_EQ(MakeActionGridRows("a=1\r\nb=2\r\nc=3\r\n").rowCount, 10);
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += "w" + std::to_string(i) + "=s\r\n";
    EXPECT_EQ(MakeActionGridRows(twelve).rowCount, 13);
    // Each row splits at the first "=", so "login:=me=you" keeps "me=you" whole. A line with no
    // "=" gives an empty key and the whole line as its value.
    const ActionGridRows grid = MakeActionGridRows("login:=me=you\r\nbare\r\n");
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.rows[0], (std::pair<std::string, std::string>{"login:", "me=you"}));
    EXPECT_EQ(grid.rows[1], (std::pair<std::string, std::string>{"", "bare"}));
}

} // namespace
