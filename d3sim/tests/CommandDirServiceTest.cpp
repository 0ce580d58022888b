#include "CommandDirService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CommandDirService, RunsPacketsAndUploadsFromTheDirectory)
{
    std::string pattern = (fs::temp_directory_path() / "d3sim-XXXXXX").string();
    const std::string dir = std::string(mkdtemp(pattern.data())) + "/";
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
    d3sim::CommandDirService service(database, dir, "DEMO");

    WriteAll(dir + "R1.cmd", "\x9FPickBasicRichEdit1\x03"
                             "11\x03\x03"
                             "copy\x03"
                             "BP HELLO (o\x03(BrackleEditordata T1\x9B");
    WriteAll(dir + "T2", "NEW\r\nEND\r\n");
    WriteAll(dir + "R2.cmd", "\x9FPickBasicRichEdit1\x03"
                             "11\x03\x03"
                             "copy\x03"
                             "BrackleEditordata T2 (o\x03(BP NEW\x9B");
    WriteAll(dir + "R3.cmd", "plain text, not a packet");
    EXPECT_EQ(service.ScanOnce(), 2);

    EXPECT_EQ(ReadAll(dir + "T1"), "PRINT 'hi'\r\nEND\r\n");
    EXPECT_EQ(ReadAll(dir + "R1.resp"), "[805] 1 item copied\r\n");
    EXPECT_EQ(ReadAll(dir + "R2.resp"), "[805] 1 item(s) copied\r\n");
    EXPECT_EQ(database.GetItem("DEMO", "BP", "NEW"), (d3sim::ItemLines{"NEW", "END"}));
    EXPECT_FALSE(fs::exists(dir + "R1.cmd"));
    EXPECT_TRUE(fs::exists(dir + "R3.cmd")) << "what is not a packet stays and is never sent";
    fs::remove_all(dir);
}

TEST(CommandDirService, SaveWithoutItsTransferFileCopiesNothing)
{
    std::string pattern = (fs::temp_directory_path() / "d3sim-XXXXXX").string();
    const std::string dir = std::string(mkdtemp(pattern.data())) + "/";
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
    database.PutItem("DEMO", d3sim::kWorkingFileName, "T1", {"STALE"}); // left by an earlier save
    d3sim::CommandDirService service(database, dir, "DEMO");

    WriteAll(dir + "R1.cmd", "\x9FPickBasicRichEdit1\x03"
                             "11\x03\x03"
                             "copy\x03"
                             "BrackleEditordata T1 (o\x03(BP HELLO\x9B");
    EXPECT_EQ(service.ScanOnce(), 1);
    EXPECT_EQ(ReadAll(dir + "R1.resp"), "[201] Error in Data Transfer.\r\n");
    EXPECT_EQ(database.GetItem("DEMO", "BP", "HELLO"), (d3sim::ItemLines{"PRINT 'hi'", "END"}));
    EXPECT_FALSE(fs::exists(dir + "R1.cmd"));
    fs::remove_all(dir);
}

} // namespace
