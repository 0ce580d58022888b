// The command relay on its own: blocks and ticks in, writes and files out, with no session or socket.
#include <gtest/gtest.h>

#include "protocol/CommandPacket.h"
#include "protocol/RelayProtocol.h"
#include "tarnlink/core/CommandRelay.h"
#include "tests/support/SessionFakes.h"

namespace {

// Stands in for the session's link. Writes go into a string, Unsent always reports 0, and each
// ReplyArrived is counted.
class FakeLink : public CommandRelay::Link
{
public:
    explicit FakeLink(const std::string& commandDir) : connection("Prod", commandDir), directory(commandDir)
    {}

    bool Connected() const override { return connected; }
    void Write(std::string_view text) override { written.append(text); }
    std::size_t Unsent() const override { return 0; }
    const TTarnSetting* CurrentConnection() const override { return &connection; }
    std::string CommandDirectory() const override { return directory; }
    void ReplyArrived() override { ++replies; }

    TTarnSetting connection;
    std::string directory;
    bool connected = true;
    std::string written;
    int replies = 0;
};

// Members are initialised in declaration order. The directory exists before the link takes its
// path, and the relay, built last, gets references to the link, environment and view.
class RelayAlone : public ::testing::Test
{
protected:
    TempDirectory dir;
    FakeLink link{dir.Path()};
    FakeEnvironment env;
    RecordingView view;
    CommandRelay relay{link, env, view, SessionTuning{}};
};

TEST_F(RelayAlone, RepliesBecomeFilesAndTheTextAroundThemIsLeft)
{
    const std::string reply = relay::BuildFramedReply({"6.1", "R1", {"done"}});
    EXPECT_EQ(relay.TakeReplies("before" + reply.substr(0, 10)), "before");
    EXPECT_TRUE(relay.FrameOpen());
    // While a reply frame is open, TakeReplies returns nullopt rather than an empty string,
    // because no text lies outside the frame.
    EXPECT_EQ(relay.TakeReplies(reply.substr(10, 5)), std::nullopt) << "the whole block is in the open reply";
    EXPECT_EQ(relay.TakeReplies(reply.substr(15) + "after"), "after");
    EXPECT_EQ(link.replies, 1);
    // The reply's request name "R1" gives the file name in the command directory.
    EXPECT_EQ(ReadWhole(dir.Path() + "R1.resp"), "done\r\n");
}

TEST_F(RelayAlone, TicksRelayWaitingCommandsOnlyWhileTheCommandProgramRuns)
{
    WriteWhole(dir.Path() + "R1.cmd", relay::BuildCommandPacket("Scrivel", "", "compile", "BP HELLO", ""));
    relay.Tick(false);
    EXPECT_EQ(link.written, "");
    relay.Tick(true);
    // The request name is taken from the ".cmd" file name, and the file is removed once its packet
    // is written.
    EXPECT_EQ(link.written, relay::BuildCommandPacket("Scrivel", "R1", "compile", "BP HELLO", "") + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "R1.cmd"));
}

} // namespace
