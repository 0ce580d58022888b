// The data handler fed block by block, without a socket.
#include <gtest/gtest.h>

#include "tarnlink/core/tests/BlockSplits.h"
#include "tests/support/SessionFakes.h"

namespace {

using DataHandler = SessionTest;

// 17 lines: the request name R<n> and one body line.
std::string Reply(int n)
{
    // The frame opens with 0x9F and closes with 0x9B, with 0x03 between lines. The version "6.1"
    // and a run of empty lines come before the request name and body.
    return "\x9F\x03"
           "6.1" +
           std::string(14, '\x03') + "R" + std::to_string(n) + "\x03" + "body" + std::to_string(n) + "\x9B";
}

TEST_F(DataHandler, FramesAreCutOutOfTheShownText)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> blocks;
        std::string shown;
        std::vector<std::string> responses; // request names answered, in order
    };
    // Every case expects the same text on the terminal and in the capture, with frames removed,
    // and each answered request written to its ".resp" file.
    const std::vector<Case> cases = {
        {"frame inside a block", {"abc" + Reply(1) + "def"}, "abcdef", {"R1"}},
        {"frame over three blocks",
         {"abc" + Reply(1).substr(0, 5), Reply(1).substr(5, 10), Reply(1).substr(15) + "def"},
         "abcdef",
         {"R1"}},
        {"two frames in one block", {Reply(1) + "-" + Reply(2)}, "-", {"R1", "R2"}},
        {"a close before any open is text",
         {"a\x9B" + Reply(1) + "b"},
         "a\x9B"
         "b",
         {"R1"}},
        {"upload bytes pass while not uploading", {"\x04\x05\x06"}, "\x04\x05\x06", {}},
    };
    for (const Case& c : cases) {
        // Old response files and the view are reset for each case, so one case cannot satisfy the
        // next.
        for (const char* name : {"R1", "R2"})
            std::filesystem::remove(Commands() + name + ".resp");
        view.terminal.clear();
        view.captured.clear();
        for (const std::string& block : c.blocks)
            session.HandleBlock(block);
        EXPECT_EQ(view.terminal, c.shown) << c.name;
        EXPECT_EQ(view.captured, c.shown) << c.name;
        EXPECT_FALSE(session.FrameOpen()) << c.name;
        for (const std::string& name : c.responses)
            EXPECT_EQ(Response(name), "body" + name.substr(1) + "\r\n") << c.name;
    }
}

TEST_F(DataHandler, TextBeforeAnOpenFrameIsShownAndTheMiddleIsNot)
{
    // The 0x9F is held back. Only the text before it is shown while the frame stays open.
    session.HandleBlock("abc\x9F"
                        "x");
    EXPECT_EQ(view.terminal, "abc");
    session.HandleBlock("still inside");
    EXPECT_EQ(view.terminal, "abc");
    EXPECT_EQ(view.captured, "abc");
    // The literal is split because a hex escape takes every hex digit after it: "\x9Bafter" would
    // read "af" into the escape.
    session.HandleBlock("\x9B"
                        "after");
    EXPECT_EQ(view.terminal, "abcafter");
}

// The text the auto-login step is given.
struct MatchRecorder : LoginHandler
{
    // Collects every block handed to the login step, so the test can check that it sees the same
    // text as the terminal.
    std::string matched;
    void BeforeConnect(const TTarnSetting&) override {}
    void Connected(const TTarnSetting&) override {}
    void ConnectReaction(const TTarnSetting&) override {}
    void Match(std::string_view block, const TTarnSetting*) override { matched += block; }
    void ReplyArrived() override {}
};

TEST_F(DataHandler, FramesAndTextAreTheSameWhateverTheBlockBoundaries)
{
    MatchRecorder login;
    // Installed before any feeding, so the login text can be compared with what is shown.
    session.SetLoginHandler(&login);
    // Ends 0x03 0x9B: sixteen lines, so no response.
    const std::string sixteenLines =
        Frame("6.1", "R1", {}).substr(0, Frame("6.1", "R1", {}).size() - 1) + "\x03\x9B";
    struct Case
    {
        const char* name;
        std::string stream;
        std::string shown; // also captured and matched
        std::vector<std::string> responses;
    };
    // Streams where 0x9F turns out not to start a frame must come out unchanged, including the
    // 0x9F inside UTF-8 text. Real replies are still cut out.
    const std::vector<Case> cases = {
        {"UTF-8 text with C3 9F",
         "Stra\xC3\x9F"
         "e\r\nok",
         "Stra\xC3\x9F"
         "e\r\nok",
         {}},
        {"0x9F then LF", "a\x9F\nb", "a\x9F\nb", {}},
        {"0x9F then ESC", "\x9F\033[1mx", "\x9F\033[1mx", {}},
        {"0x9F then a header longer than any",
         "\x9F" + std::string(1100, 'x') + "!",
         "\x9F" + std::string(1100, 'x') + "!",
         {}},
        {"a real reply", "abc" + Reply(1) + "def", "abcdef", {"R1"}},
        {"a stray 0x9F before a real reply", "x\x9Fy" + Reply(2) + "z", "x\x9Fyz", {"R2"}},
        {"a reply of sixteen lines", sixteenLines, "", {}},
    };
    for (const Case& c : cases) {
        // Each stream is fed whole, split in two at every position, and one byte a block, and the
        // outcome must not change. ASSERT stops at the first failing split, so one fault does not
        // flood the output.
        for (const std::vector<std::string>& blocks : BlockSplits(c.stream)) {
            const std::string how = std::string(c.name) + ", " + std::to_string(blocks.size()) +
                                    " blocks, first " + std::to_string(blocks[0].size()) + " bytes";
            for (const char* name : {"R1", "R2"})
                std::filesystem::remove(Commands() + name + ".resp");
            view.terminal.clear();
            view.captured.clear();
            login.matched.clear();
            for (const std::string& block : blocks)
                session.HandleBlock(block);
            ASSERT_EQ(view.terminal, c.shown) << how;
            ASSERT_EQ(view.captured, c.shown) << how;
            ASSERT_EQ(login.matched, c.shown) << how;
            ASSERT_FALSE(session.FrameOpen()) << how;
            for (const std::string& name : c.responses)
                ASSERT_EQ(Response(name), "body" + name.substr(1) + "\r\n") << how;
            // A case without responses must leave no R1 answer file, and no case may leave
            // "R1.____".
            ASSERT_FALSE(Exists("R1.resp") && c.responses.empty()) << how;
            ASSERT_FALSE(Exists("R1.____")) << how;
        }
    }
}

TEST_F(DataHandler, TextThatCannotBeAReplysHeaderIsShownAtOnce)
{
    session.HandleBlock("Stra\xC3\x9F");
    session.HandleBlock("e");
    // An "e" after 0x9F could still be part of a reply's header, so the 0x9F stays held and the
    // frame stays open.
    EXPECT_EQ(view.terminal, "Stra\xC3") << "a reply's header may follow";
    EXPECT_TRUE(session.FrameOpen());
    // A line end rules the header out. The held 0x9F and "e" are shown, and the frame closes
    // without starting the command program.
    session.HandleBlock("\r");
    EXPECT_EQ(view.terminal, "Stra\xC3\x9F"
                             "e\r")
        << "no header holds a line end";
    EXPECT_FALSE(session.FrameOpen());
    EXPECT_FALSE(session.CommandProgramRunning());
}

TEST_F(DataHandler, FrameLeftOpenIsDroppedOnConnect)
{
    session.HandleBlock("\x9F"
                        "partial");
    ASSERT_TRUE(session.FrameOpen());
    session.OnDisconnected();
    port.connected = true;
    // Connecting again drops the half-read frame, so the next text is shown instead of being
    // swallowed.
    session.OnConnected();
    EXPECT_FALSE(session.FrameOpen());
    view.terminal.clear();
    session.HandleBlock("login:");
    EXPECT_EQ(view.terminal, "login:");
}

class BoundedFrames : public SessionTest
{
protected:
    // In these tests an open frame may hold only 32 bytes.
    BoundedFrames() : SessionTest(SessionTuning{.maxFrameBytes = 32}) {}
};

TEST_F(BoundedFrames, FrameLargerThanAnyItemIsShownAsText)
{
    session.HandleBlock("a\x9F" + std::string(20, 'x'));
    // The open frame now holds 0x9F plus 40 bytes, 41 in all, which is past the 32 allowed. It is
    // given up, and everything it held is shown as text.
    session.HandleBlock(std::string(20, 'y'));
    EXPECT_FALSE(session.FrameOpen());
    EXPECT_EQ(view.terminal, "a\x9F" + std::string(20, 'x') + std::string(20, 'y'));
    session.HandleBlock(Reply(3));
    EXPECT_EQ(Response("R3"), "body3\r\n") << "later frames are read again";
}

TEST_F(DataHandler, FirstReplyMarksTheProgramAndShrinksOnceWhenAsked)
{
    session.SetShrinkOnSvcConnect(true);
    EXPECT_FALSE(session.CommandProgramRunning());
    // Two replies in a row: the window shrinks and gets focus once, and the command program starts
    // once, with the command directory as its "path=" argument.
    StartCommandProgram();
    StartCommandProgram();
    EXPECT_TRUE(session.CommandProgramRunning());
    EXPECT_TRUE(session.IsShrunk());
    EXPECT_EQ(view.events, (std::vector<std::string>{"shrink", "focus"}));
    ASSERT_EQ(env.started.size(), 1u);
    EXPECT_EQ(env.started[0].arguments, (std::vector<std::string>{"path=" + Commands()}));
    EXPECT_TRUE(view.messages.empty()) << "the program is running by then";
}

TEST_F(DataHandler, TheFirstReplyShrinksAndLaunchesEachAsItsMenuCheckSays)
{
    struct Case
    {
        bool shrink, launch;
        std::vector<std::string> events; // of the first reply and a second one
        size_t started;
    };
    // With launch on, the second reply adds no event. With launch off, each reply brings another
    // "focus".
    const Case cases[] = {
        {true, true, {"shrink", "focus"}, 1},
        {false, true, {"focus"}, 1},
        {true, false, {"shrink", "focus", "focus"}, 0},
        {false, false, {"focus", "focus"}, 0},
    };
    for (const Case& c : cases) {
        // A new session: the disconnect brings the window back and forgets the command program.
        env.started.clear();
        // Disconnecting and connecting starts a new session, so each case sees a first reply
        // again.
        port.connected = false;
        session.OnDisconnected();
        port.connected = true;
        session.OnConnected();
        session.SetShrinkOnSvcConnect(c.shrink);
        session.SetLaunchOnConnect(c.launch);
        view.events.clear();
        StartCommandProgram();
        StartCommandProgram();
        EXPECT_EQ(view.events, c.events) << c.shrink << c.launch;
        EXPECT_EQ(env.started.size(), c.started) << c.shrink << c.launch;
    }
}

TEST_F(DataHandler, NoSecondEditorWhileTheOneStartedForTheConnectionRuns)
{
    // Reconnects and then sends a reply, which is when the editor for the new connection would
    // start.
    const auto reconnect = [this] {
        port.connected = false;
        session.OnDisconnected();
        port.connected = true;
        session.OnConnected();
        StartCommandProgram();
    };
    StartCommandProgram();
    ASSERT_EQ(env.started.size(), 1u);
    reconnect();
    EXPECT_EQ(env.started.size(), 1u) << "the editor still runs";
    session.LaunchEditor();
    EXPECT_EQ(env.started.size(), 2u) << "\"Launch &Editor\" starts one when asked";
    // Once the fake reports the started program as ended, the next connection starts a new one.
    env.startedStillRun = false;
    reconnect();
    EXPECT_EQ(env.started.size(), 3u) << "the editor was closed";
}

} // namespace
