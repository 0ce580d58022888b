// The command directory and the files a reply becomes in it: names, kinds and the rule that an
// answer is never written over another.
#include "protocol/ReplyFiles.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(CommandDirectory, EscapesTheConnectionName)
{
    EXPECT_EQ(relay::CommandDirectory("/opt/tarn/", "Prod"), "/opt/tarn/Prod/");
    EXPECT_EQ(relay::CommandDirectory("/opt/tarn/", "a/b:c"), "/opt/tarn/a%2Fb%3Ac/");
}

class ReplyFiles : public ::testing::Test
{
protected:
    // The files in the directory, sorted, each "name=content".
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            files.push_back(entry.path().filename().string() + "=" + ReadWhole(entry.path().string()));
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDirectory dir;
};

// Each kind of reply becomes its own files, and a name from the server that could address another
// file gets no file of its own.
TEST_F(ReplyFiles, EachKindOfReplyBecomesItsFiles)
{
    using relay::ReplyOutcome;
    struct Case
    {
        const char* label;
        relay::Reply reply;
        ReplyOutcome outcome;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a response", {"6.1", "R1", {"done", ""}}, ReplyOutcome::ResponseWritten, {"R1.resp=done\r\n\r\n"}},
        {"item text",
         {"6.9", "R1", {"T1", "a", "b"}},
         ReplyOutcome::ResponseWritten,
         {"R1.resp=[805] 1 item copied\r\n", "T1=a\r\nb\r\n"}},
        {"item text under a refused name",
         {"6.9", "R1", {"../T1", "a"}},
         ReplyOutcome::TransferNameRefused,
         {"R1.resp=[201] ERROR: Refused transfer file name.\r\n"}},
        {"no response wanted", {"6.8", "R1", {"x"}}, ReplyOutcome::Ignored, {}},
        {"a request name that is a path", {"6.1", "a/R1", {"x"}}, ReplyOutcome::Ignored, {}},
        {"a request name that is a command", {"6.1", "R1.cmd", {"x"}}, ReplyOutcome::Ignored, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            fs::remove(entry.path());
        EXPECT_EQ(relay::WriteReplyFiles(dir.Path(), c.reply), c.outcome);
        EXPECT_EQ(Files(), c.files);
    }
}

// A response is written as ".____" and moved to ".resp"; one already waiting is never replaced, and
// the new one stays under ".____".
TEST_F(ReplyFiles, AResponseNeverReplacesOneThatWaits)
{
    relay::WriteResponseFile(dir.Path(), "R1", {"first"});
    EXPECT_EQ(Files(), (std::vector<std::string>{"R1.resp=first\r\n"}));
    relay::WriteResponseFile(dir.Path(), "R1", {"second"});
    EXPECT_EQ(Files(), (std::vector<std::string>{"R1.____=second\r\n", "R1.resp=first\r\n"}));
}

TEST(TransferFileNames, PlainNamesInTheDirectoryOnly)
{
    const std::pair<const char*, bool> cases[] = {
        {"T1", true},     {"with blank", true}, {"..x", true},     {"", false},      {".", false},
        {"..", false},    {"a/b", false},       {"a\\b", false},   {"a\x1F", false}, {"a\x7F", false},
        {"x.CMD", false}, {"x.Resp", false},    {"x.____", false}, {"x.cmdx", true},
    };
    for (const auto& [name, fit] : cases)
        EXPECT_EQ(relay::IsTransferFileName(name), fit) << name;
}

// Every ".cmd" waiting, the ending matched without case, in name order; no directory, and not the
// bare ending.
TEST_F(ReplyFiles, WaitingCommandFilesAreEveryCmdInNameOrder)
{
    for (const char* name : {"R2.cmd", "R1.CMD", "R3.tmp", ".cmd", "R0.resp"})
        WriteWhole(dir.Path() + name, "x");
    fs::create_directory(dir.Path() + "D.cmd");
    fs::create_symlink(dir.Path() + "R3.tmp", dir.Path() + "L.cmd");
    EXPECT_EQ(relay::WaitingCommandFiles(dir.Path()),
              (std::vector<std::string>{"L.cmd", "R1.CMD", "R2.cmd"}));
    EXPECT_TRUE(relay::WaitingCommandFiles(dir.Path() + "missing/").empty());
}

} // namespace
