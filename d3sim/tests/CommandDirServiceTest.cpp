#include "d3sim/CommandDirService.h"
#include "protocol/CommandPacket.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A request as the editor leaves it in the directory: command, source, target.
std::string EditorPacket(std::string_view command, std::string_view from, std::string_view to)
{
    return relay::BuildCommandPacket("PickBasicRichEdit1", "", command, from, to);
}

TEST(CommandDirService, RunsPacketsAndUploadsFromTheDirectory)
{
    const TempDirectory temp;
    const std::string& dir = temp.Path();
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
    d3sim::CommandDirService service(database, dir, "DEMO");

    WriteWhole(dir + "R1.cmd", EditorPacket("copy", "BP HELLO (o", "(BrackleEditordata T1"));
    WriteWhole(dir + "T2", "NEW\r\nEND\r\n");
    WriteWhole(dir + "R2.cmd", EditorPacket("copy", "BrackleEditordata T2 (o", "(BP NEW"));
    // A load into a name that would pass for a command file is refused, so no scan takes the
    // item's text for a packet.
    WriteWhole(dir + "R3.cmd", EditorPacket("copy", "BP HELLO (o", "(BrackleEditordata evil.cmd"));
    EXPECT_EQ(service.ScanOnce(), 3);

    EXPECT_EQ(ReadWhole(dir + "T1"), "PRINT 'hi'\r\nEND\r\n");
    EXPECT_EQ(ReadWhole(dir + "R1.resp"), "[805] 1 item copied\r\n");
    EXPECT_EQ(ReadWhole(dir + "R2.resp"), "[805] 1 item(s) copied\r\n");
    EXPECT_EQ(database.GetItem("DEMO", "BP", "NEW"), (d3sim::ItemLines{"NEW", "END"}));
    EXPECT_FALSE(fs::exists(dir + "R1.cmd"));
    EXPECT_FALSE(fs::exists(dir + "evil.cmd"));
    EXPECT_EQ(ReadWhole(dir + "R3.resp"), "[201] ERROR: Refused transfer file name.\r\n");
}

TEST(CommandDirService, SaveWithoutItsTransferFileCopiesNothing)
{
    const TempDirectory temp;
    const std::string& dir = temp.Path();
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
    database.PutItem("DEMO", relay::kWorkingFile, "T1", {"STALE"}); // left by an earlier save
    d3sim::CommandDirService service(database, dir, "DEMO");

    WriteWhole(dir + "R1.cmd", EditorPacket("copy", "BrackleEditordata T1 (o", "(BP HELLO"));
    EXPECT_EQ(service.ScanOnce(), 1);
    EXPECT_EQ(ReadWhole(dir + "R1.resp"), "[201] Error in Data Transfer.\r\n");
    EXPECT_EQ(database.GetItem("DEMO", "BP", "HELLO"), (d3sim::ItemLines{"PRINT 'hi'", "END"}));
    EXPECT_FALSE(fs::exists(dir + "R1.cmd"));
}

// Whatever lands in the directory is handled once and removed: nothing is read through a link,
// waited on, read again on every scan, or answered under another request's name.
TEST(CommandDirService, HostileCommandFilesAreAnsweredOnceOrDroppedNeverFollowed)
{
    const TempDirectory temp;
    const std::string& root = temp.Path();
    const std::string dir = root + "cmd/";
    fs::create_directory(dir);
    const std::string victim = root + "victim";
    const std::string compile = EditorPacket("compile", "BP HELLO", "");
    const std::string save = EditorPacket("copy", "BrackleEditordata P (o", "(BP HELLO");
    const std::string load = EditorPacket("copy", "BP HELLO (o", "(BrackleEditordata L");
    WriteWhole(victim, save);
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
    d3sim::CommandDirService service(database, dir, "DEMO");

    WriteWhole(dir + "a\nb.cmd", compile);                  // a line break in the name
    WriteWhole(dir + "R1.cmd", "plain text, not a packet"); // no packet
    WriteWhole(dir + "R2.cmd", "");                         // empty
    ::mkfifo((dir + "R3.cmd").c_str(), 0600);               // a pipe
    fs::create_symlink(victim, dir + "R4.cmd");             // a link to a packet elsewhere
    WriteWhole(dir + "R5.cmd", compile);                    // too large to be a packet
    fs::resize_file(dir + "R5.cmd", d3sim::kMaxCommandBytes + 1);
    WriteWhole(dir + "R6.cmd", save); // an upload from a pipe
    ::mkfifo((dir + "P").c_str(), 0600);
    WriteWhole(dir + "R7.cmd", load); // a load into a planted link
    fs::create_symlink(victim, dir + "L");
    fs::create_symlink(victim, dir + "R7.____");
    EXPECT_EQ(service.ScanOnce(), 8);

    const std::string notAPacket = "[1] Not a command packet.\r\n";
    struct Expected
    {
        const char* file;
        std::string content;
    };
    const Expected expected[] = {
        {"R1.resp", notAPacket},
        {"R2.resp", notAPacket},
        {"R3.resp", notAPacket},
        {"R4.resp", notAPacket},
        {"R5.resp", notAPacket},
        {"R6.resp", "[201] Error in Data Transfer.\r\n"},
        {"R7.resp", "[805] 1 item copied\r\n"},
        {"L", "PRINT 'hi'\r\nEND\r\n"},
    };
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"L", "P", "R1.resp", "R2.resp", "R3.resp", "R4.resp", "R5.resp",
                                              "R6.resp", "R7.resp"}));
    for (const Expected& e : expected) {
        EXPECT_FALSE(fs::is_symlink(dir + e.file)) << e.file;
        EXPECT_EQ(ReadWhole(dir + e.file), e.content) << e.file;
    }
    EXPECT_EQ(ReadWhole(victim), save);
    EXPECT_EQ(database.GetItem("DEMO", "BP", "HELLO"), (d3sim::ItemLines{"PRINT 'hi'", "END"}));
    EXPECT_EQ(service.ScanOnce(), 0);
}

} // namespace
