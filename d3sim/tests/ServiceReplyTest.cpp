/*
 * Checks how d3sim::AnswerReply turns a framed reply into files in a command directory made under
 * a temporary root. Write frames a kind, request name and body with relay::BuildFramedReply,
 * passes the frame on, and returns the name AnswerReply reports, which is empty when nothing was
 * answered.
 */
#include "d3sim/CommandDirService.h"
#include "protocol/RelayProtocol.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class ServiceReply : public ::testing::Test
{
protected:
    // The members are initialized before this body runs, so dir already holds the path it creates.
    ServiceReply() { fs::create_directory(dir); }

    std::string Write(const std::string& kind, const std::string& name, std::vector<std::string> body)
    {
        return d3sim::AnswerReply(dir, relay::BuildFramedReply({kind, name, std::move(body)}));
    }

    // Declared before root and dir so that it exists when they are initialized from its path.
    TempDirectory temp;
    const std::string root = temp.Path();
    const std::string dir = root + "cmd/";
};

TEST_F(ServiceReply, BodyBecomesTheResponseFile)
{
    EXPECT_EQ(Write("6.1", "R1", {"one", "two"}), "R1");
    EXPECT_EQ(ReadWhole(dir + "R1.resp"), "one\r\ntwo\r\n");
    EXPECT_FALSE(fs::exists(dir + "R1.____"));

    // Sixteen lines are all header: nothing is written.
    EXPECT_EQ(Write("6.1", "R2", {}), "");
    EXPECT_EQ(Write(std::string(relay::kKindNoResponse), "R3", {"ignored"}), "");
    EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "R1.resp");
}

TEST_F(ServiceReply, ItemReplyWritesTheTransferFile)
{
    EXPECT_EQ(Write(std::string(relay::kKindItem), "R1", {"T1", "line 1", "line 2"}), "R1");
    EXPECT_EQ(ReadWhole(dir + "T1"), "line 1\r\nline 2\r\n");
    EXPECT_EQ(ReadWhole(dir + "R1.resp"), "[805] 1 item copied\r\n");
}

TEST_F(ServiceReply, NamesThatLeaveTheDirectoryAreRefused)
{
    for (const char* name : {"../evil", "/tmp/evil", "a/b", "..", "a\\b"}) {
        SCOPED_TRACE(name);
        // The response from the previous pass is removed first, so each name meets a fresh R1.resp
        // rather than one already answered.
        fs::remove(dir + "R1.resp");
        EXPECT_EQ(Write(std::string(relay::kKindItem), "R1", {name, "text"}), "R1");
        EXPECT_EQ(ReadWhole(dir + "R1.resp"), "[201] ERROR: Refused transfer file name.\r\n");
        EXPECT_EQ(Write("6.1", name, {"text"}), "");
    }
    EXPECT_FALSE(fs::exists(root + "evil"));
    // Nothing but the command directory is left under the root.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(ServiceReply, ExistingResponseIsNotReplaced)
{
    Write("6.1", "R1", {"first"});
    Write("6.1", "R1", {"second"});
    EXPECT_EQ(ReadWhole(dir + "R1.resp"), "first\r\n");
    EXPECT_EQ(ReadWhole(dir + "R1.____"), "second\r\n");
}

} // namespace
