// The command relay, the upload and the reply handler, through a fake port and clock.
#include <gtest/gtest.h>

#include "tarnlink/core/tests/BlockSplits.h"
#include "tests/support/SessionFakes.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

std::string Packet(const std::string& verb, const std::string& first, const std::string& second = "")
{
    return "\x9F"
           "Scrivel\x03"
           "11\x03"
           "placeholder\x03" +
           verb + "\x03" + first + "\x03" + second + "\x03\x9B";
}

class Relay : public SessionTest
{
protected:
    Relay() { StartCommandProgram(); }

    // Every wake-up asked for comes, the clock moving to each (a bounded number).
    int WakeUps(int most = 1000)
    {
        int woken = 0;
        while (woken < most && WakeUp())
            ++woken;
        return woken;
    }
    // The scan that starts an upload, and the first batch after the request's pause.
    void StartUpload()
    {
        session.Tick();
        WakeUp();
    }

    // A save of item lines through the transfer file T1, requested by S1.
    void RequestSave(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteWhole(Commands() + "T1", text);
        WriteCommand("S1", Packet("copy", "BrackleEditordata T1 (o", "(BP HELLO"));
    }
};

TEST_F(Relay, DataByte255IsDoubledOnTheWire)
{
    port.TakeWire();
    session.Write("a\xFF"
                  "b");
    session.SendChar('\xFF');
    EXPECT_EQ(port.wire, "a\xFF\xFF"
                         "b\xFF\xFF");
}

TEST_F(Relay, PacketGoesOutWithItsRequestNameAndTheFileGoes)
{
    WriteCommand("R1", Packet("compile", "BP HELLO"));
    port.TakeWire();
    session.Tick();
    EXPECT_EQ(port.TakeWire(), "\x9F"
                               "Scrivel\x03"
                               "11\x03"
                               "R1\x03"
                               "compile\x03"
                               "BP HELLO\x03\x03\x9B\r\n");
    EXPECT_FALSE(Exists("R1.cmd"));
}

TEST_F(Relay, CommandThatCanNeverBeSentIsAnsweredOnce)
{
    WriteCommand("R1", "plain text");
    mkfifo((Commands() + "R2.cmd").c_str(), 0600);
    session.Tick();
    EXPECT_EQ(port.wire, "");
    EXPECT_FALSE(Exists("R1.cmd"));
    EXPECT_FALSE(Exists("R2.cmd"));
    EXPECT_EQ(Response("R1").substr(0, 5), "[201]");
    EXPECT_EQ(Response("R2").substr(0, 5), "[201]");
}

// A ".cmd" whose name could neither travel in a packet nor address its answer is removed
// unanswered and never sent.
TEST_F(Relay, CommandFilesWithUnusableNamesAreRemovedUnanswered)
{
    const std::vector<std::string> names = {"a\nb",
                                            "a\rb",
                                            "a\tb",
                                            "a\x1B"
                                            "b",
                                            "a\x03"
                                            "b",
                                            "a\x9B"
                                            "b",
                                            std::string(251, 'r')};
    for (const std::string& name : names)
        WriteCommand(name, Packet("compile", "BP A"));
    port.TakeWire();
    session.Tick();
    EXPECT_EQ(port.wire, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Commands()), {}), 0);
}

TEST_F(Relay, NotConnectedAnswersEveryWaitingCommandAtTheNextTick)
{
    port.connected = false;
    session.OnDisconnected(); // the command program is no longer known to run
    WriteCommand("R1", Packet("compile", "BP A"));
    WriteCommand("R2", Packet("compile", "BP B"));
    session.Tick();
    for (const char* name : {"R1", "R2"}) {
        EXPECT_EQ(Response(name), "[201] ERROR: d3host not connected.\r\n");
        EXPECT_FALSE(Exists(std::string(name) + ".cmd"));
    }
    EXPECT_EQ(port.wire, "");
}

// A ".cmd" that cannot be removed (an immutable file, a read-only directory, a sticky one owned by
// someone else) is sent at most once: it is removed before it is sent, and one left in place is
// answered once with the reason, said once in the status line, and never sent nor met again.
TEST_F(Relay, ACommandFileThatCannotBeRemovedIsAnsweredOnceAndNeverSent)
{
    struct Case
    {
        const char* what;
        std::string content;
        bool connected;
    };
    const Case cases[] = {
        {"a command", Packet("compile", "BP A"), true},
        {"a save with its upload", Packet("copy", "BrackleEditordata T1 (o", "(BP A"), true},
        {"no command", "plain text", true},
        {"while not connected", Packet("compile", "BP A"), false},
    };
    const std::string answer =
        "[201] ERROR: The request was not sent: its command file cannot be removed (Operation not "
        "permitted).\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Commands());
        std::filesystem::create_directories(Commands());
        port.connected = true;
        session.Tick(); // a file gone by a scan is forgotten
        WriteWhole(Commands() + "T1", "line\r\n");
        WriteCommand("R1", c.content);
        env.unremovable = {{Commands() + "R1.cmd", std::errc::operation_not_permitted}};
        port.connected = c.connected;
        port.TakeWire();
        view.status.erase(1);
        session.Tick();
        EXPECT_EQ(Response("R1"), answer);
        EXPECT_EQ(view.status[1], "Request not sent: cannot remove it.");
        std::filesystem::remove(Commands() + "R1.resp");
        view.status.erase(1);
        for (int tick = 0; tick < 3; ++tick)
            session.Tick();
        WakeUps();
        EXPECT_EQ(port.wire, "") << "nothing sent, on no scan";
        EXPECT_FALSE(Exists("R1.resp")) << "answered once";
        EXPECT_FALSE(view.status.contains(1)) << "said once";
        EXPECT_FALSE(session.Uploading());
        // Removable after all: it was answered, so it still never goes.
        env.unremovable.clear();
        session.Tick();
        EXPECT_EQ(port.wire, "");
        EXPECT_TRUE(Exists("R1.cmd"));
        session.OnConnected();
    }
    // Removed by hand, its name is free again for a new request.
    port.connected = true;
    std::filesystem::remove(Commands() + "R1.cmd");
    session.Tick();
    WriteCommand("R1", Packet("compile", "BP B"));
    session.Tick();
    EXPECT_NE(port.wire.find("R1\x03"
                             "compile"),
              std::string::npos);
}

// Gone between the listing and its removal (the editor took it back at its time-out): neither sent
// nor answered.
TEST_F(Relay, ACommandFileTakenBackMeanwhileIsNeitherSentNorAnswered)
{
    WriteCommand("R1", Packet("compile", "BP A"));
    env.unremovable = {{Commands() + "R1.cmd", std::errc::no_such_file_or_directory}};
    port.TakeWire();
    session.Tick();
    EXPECT_EQ(port.wire, "");
    EXPECT_FALSE(Exists("R1.resp"));
    EXPECT_FALSE(view.status.contains(1));
}

// A request the server has not answered yet is answered "not connected" as soon as the connection
// ends, however it ends, instead of leaving the editor to its time-out; one the server answered is not.
TEST_F(Relay, RequestsStillWaitingAreAnsweredWhenTheConnectionEnds)
{
    WriteCommand("R1", Packet("compile", "BP A"));
    WriteCommand("R2", Packet("compile", "BP B"));
    RequestSave({"x"});
    session.Tick(); // R1 and R2 go, then the save's upload starts
    WakeUp();
    session.HandleBlock("\x06"); // the upload is accepted: the save's command goes
    session.HandleBlock(Frame("6.1", "R2", {"[241] Successful compile!"}));
    ASSERT_FALSE(session.Uploading());
    port.connected = false;
    session.OnDisconnected();
    EXPECT_EQ(Response("R1"), "[201] ERROR: d3host not connected.\r\n");
    EXPECT_EQ(Response("S1"), "[201] ERROR: d3host not connected.\r\n");
    EXPECT_EQ(Response("R2"), "[241] Successful compile!\r\n");
    EXPECT_TRUE(view.relayFailures.empty());

    // Answered once: the next connection starts with none waiting.
    std::filesystem::remove(Commands() + "R1.resp");
    port.connected = true;
    session.OnConnected();
    port.connected = false;
    session.OnDisconnected();
    EXPECT_FALSE(Exists("R1.resp"));
}

// An answer the relay cannot write is told to the user, in the status line and a message, since the
// editor would only meet its time-out.
TEST_F(Relay, AnAnswerThatCannotBeWrittenIsToldToTheUser)
{
    const std::string longName(300, 'r'); // too long for a file name, even for root
    session.HandleBlock(Frame("6.1", longName, {"done"}));
    ASSERT_EQ(view.relayFailures.size(), 1u);
    EXPECT_EQ(view.relayFailures[0].first, "Answer not written.");
    EXPECT_NE(
        view.relayFailures[0].second.find("The answer to request " + longName + " could not be written"),
        std::string::npos);
    EXPECT_NE(view.relayFailures[0].second.find("File name too long"), std::string::npos);

    // A request sent, whose answer finds no directory when the connection ends.
    WriteCommand("R1", Packet("compile", "BP A"));
    session.Tick();
    std::filesystem::remove_all(Commands());
    port.connected = false;
    session.OnDisconnected();
    ASSERT_EQ(view.relayFailures.size(), 2u);
    EXPECT_NE(view.relayFailures[1].second.find("request R1 could not be written"), std::string::npos);
    EXPECT_NE(view.relayFailures[1].second.find("[201] ERROR: d3host not connected."), std::string::npos);
}

class CheckedRelay : public Relay
{
protected:
    CheckedRelay()
    {
        TTarnSetting profile = *session.CurrentConnection();
        profile.SetScrivelCheck(true);
        session.SetCurrentConnection(profile);
        WriteCommand("R1", Packet("compile", "BP A"));
        WriteCommand("R2", Packet("compile", "BP B"));
        port.TakeWire();
    }
};

// The check waits for nothing: the scan goes on from a wake-up, once "OK" is seen or 5 s have
// passed, and one failed check answers every waiting ".cmd" at once.
TEST_F(CheckedRelay, NoOkLineAnswersEveryWaitingCommand)
{
    session.Tick();
    EXPECT_EQ(env.now, 1000) << "no time spent waiting";
    EXPECT_EQ(port.TakeWire(), "Scrivel.command\r\n\r\n");
    EXPECT_EQ(view.status[1], "Checking connection...");
    EXPECT_FALSE(Exists("R1.resp"));
    // "OK" inside other text, or inside a reply, is no answer.
    session.Receive("BOOK\r\n\x9FOK\x03"
                    "6.8\x9B");
    session.Tick();
    EXPECT_EQ(port.wire, "") << "no second check while the first waits";
    ASSERT_TRUE(WakeUp());
    EXPECT_GT(env.now - 1000, 5000);
    for (const char* name : {"R1", "R2"}) {
        EXPECT_EQ(Response(name), "[201] ERROR: Not in Scrivel.command.\r\n");
        EXPECT_FALSE(Exists(std::string(name) + ".cmd"));
    }
    EXPECT_EQ(port.wire, "");
}

TEST_F(CheckedRelay, TheWordOkAnswersTheCheckHoweverTheTextIsSplit)
{
    struct Case
    {
        std::string text;
        bool answers;
    };
    const Case cases[] = {
        {"Scrivel.command\r\nOK\r\n", true},
        {"OK", true},  // no line end
        {"OK:", true}, // the command program's prompt on the same line
        {"ready OK then", true},
        {"BOOK\r\n", false},
        {"TOKEN\r\n", false},
        {"OKAY", false},
        {"_OK", false},
        {"ok\r\n", false},
        {"\x9FOK\x9B\r\n", false}, // inside a reply
    };
    for (const Case& c : cases) {
        // One character a block comes 10 ms apart, as every block does.
        for (const std::vector<std::string>& blocks : BlockSplits(c.text)) {
            std::filesystem::remove_all(Commands());
            std::filesystem::create_directories(Commands());
            WriteCommand("R1", Packet("compile", "BP A"));
            session.Tick();
            ASSERT_EQ(port.TakeWire(), "Scrivel.command\r\n\r\n");
            for (const std::string& block : blocks) {
                env.now += 10;
                session.Receive(block);
            }
            WakeUps();
            const bool relayed = port.TakeWire().find("R1\x03") != std::string::npos;
            EXPECT_EQ(relayed, c.answers)
                << testing::PrintToString(c.text) << " in " << blocks.size() << " blocks";
            EXPECT_EQ(Exists("R1.resp"), !c.answers) << testing::PrintToString(c.text);
        }
    }
}

TEST_F(CheckedRelay, OkLineLetsTheCommandsThrough)
{
    session.Tick();
    EXPECT_EQ(port.TakeWire(), "Scrivel.command\r\n\r\n");
    env.now += 300;
    session.Receive("Scrivel.command\r\nO");
    session.Receive("K\r\n");
    ASSERT_TRUE(WakeUp());
    EXPECT_EQ(env.now, 1300) << "on at once";
    EXPECT_NE(port.wire.find("R1\x03"), std::string::npos);
    EXPECT_NE(port.wire.find("R2\x03"), std::string::npos);
    EXPECT_FALSE(Exists("R1.resp"));
}

TEST_F(Relay, UploadGoesInBatchesPacedByTheServer)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 120; ++i)
        lines.push_back("L" + std::to_string(i));
    RequestSave(lines);
    port.TakeWire();
    session.Tick();
    std::string wire = port.TakeWire();
    EXPECT_TRUE(wire.ends_with("\x9B")) << "the request alone, then its pause";
    ASSERT_TRUE(WakeUp());
    EXPECT_EQ(env.wakes.front(), 200);
    wire += port.TakeWire();
    const std::string request = "\x9F"
                                "d3Tarnlink\x03"
                                "11\x03"
                                "T1\x03"
                                "upload\x03"
                                "T1\x03\x03\x9B";
    ASSERT_EQ(wire.substr(0, request.size()), request);
    const std::string header = "120 " + std::to_string(9 * 2 + 90 * 3 + 21 * 4) + " 0\r\n";
    EXPECT_EQ(wire.substr(request.size(), header.size()), header);
    EXPECT_NE(wire.find("L49\r\n"), std::string::npos);
    EXPECT_EQ(wire.find("L50\r\n"), std::string::npos);
    EXPECT_EQ(view.status[2], "UpLoad 71");
    EXPECT_FALSE(Exists("S1.cmd"));
    EXPECT_TRUE(session.Uploading());

    session.Tick();
    EXPECT_EQ(WakeUps(), 0);
    EXPECT_EQ(port.wire, "") << "no scan and no lines while the server has not asked";
    session.HandleBlock("\x04");
    WakeUp(); // 5 ms after the batch before
    wire = port.TakeWire();
    EXPECT_EQ(wire.substr(0, 5), "L50\r\n");
    EXPECT_EQ(wire.substr(wire.size() - 5), "L99\r\n");
    session.HandleBlock("\x04");
    WakeUp();
    wire = port.TakeWire();
    EXPECT_EQ(wire, [] {
        std::string rest;
        for (int i = 100; i <= 120; ++i)
            rest += "L" + std::to_string(i) + "\r\n";
        return rest + "\x01.\x02\r\n";
    }());

    session.HandleBlock("\x06\x05");
    EXPECT_FALSE(session.Uploading());
    EXPECT_EQ(port.TakeWire().substr(0, 19), "\x9F"
                                             "Scrivel\x03"
                                             "11\x03"
                                             "S1\x03"
                                             "copy");
    EXPECT_FALSE(Exists("S1.resp")) << "the first outcome byte decides";
    EXPECT_EQ(view.terminal, "\x05");
    EXPECT_EQ(view.status[2], "Connected.");
}

// The last batch takes up to ten lines more than a full one: an item that leaves exactly that
// slack after a full batch goes up with it, and one line more waits for the server's next 0x04.
// Counted one line wrong, the relay would wait for a 0x04 that the server never sends.
TEST_F(Relay, TheLastBatchTakesUpToTenLinesMore)
{
    struct Case
    {
        int itemLines;
        std::vector<long> batches; // lines of each batch, the header counted in the first
    };
    const Case cases[] = {
        {58, {59}}, {59, {60}}, {60, {50, 11}}, {108, {50, 59}}, {109, {50, 60}}, {110, {50, 50, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemLines);
        RequestSave(std::vector<std::string>(static_cast<size_t>(c.itemLines), "line"));
        port.TakeWire();
        StartUpload();
        std::vector<long> batches;
        for (std::string wire = port.TakeWire();; wire = port.TakeWire()) {
            const bool ends = wire.ends_with("\x01.\x02\r\n");
            batches.push_back(std::count(wire.begin(), wire.end(), '\n') - (ends ? 1 : 0));
            if (ends || batches.size() > c.batches.size())
                break;
            session.HandleBlock("\x04");
            WakeUp();
        }
        EXPECT_EQ(batches, c.batches);
        session.HandleBlock("\x06");
        EXPECT_FALSE(session.Uploading());
        EXPECT_NE(port.TakeWire().find("\x03S1\x03"), std::string::npos)
            << "the save goes once the upload is in";
    }
}

TEST_F(Relay, EveryBatchRequestInABlockSendsABatchAPauseApart)
{
    RequestSave(std::vector<std::string>(120, "line"));
    StartUpload();
    port.TakeWire();
    session.HandleBlock("\x04\x04x");
    EXPECT_EQ(view.terminal, "x");
    EXPECT_EQ(WakeUps(), 2);
    const std::string wire = port.TakeWire();
    EXPECT_EQ(std::count(wire.begin(), wire.end(), '\n'), 71 + 1) << "the 71 lines left and the end marker";
    EXPECT_EQ(wire.substr(wire.size() - 5), "\x01.\x02\r\n");
}

// A server that answers the request with a flood of 0x04 gets its batches one pause apart, each
// from a wake-up: the block is handled at once, so keys and painting go on meanwhile.
TEST_F(Relay, AFloodOfBatchRequestsNeverHoldsTheWindow)
{
    RequestSave(std::vector<std::string>(5000, "line"));
    StartUpload();
    port.TakeWire();
    const int64_t before = env.now;
    session.HandleBlock(std::string(100000, '\x04') + "typed");
    EXPECT_EQ(env.now, before);
    EXPECT_EQ(view.terminal, "typed");
    EXPECT_LE(std::count(port.wire.begin(), port.wire.end(), '\n'), 50);
    EXPECT_EQ(WakeUps(200), 99) << "one batch a wake-up, and no wake-up once every line is out";
    EXPECT_EQ(env.now - before, 99 * 5);
    EXPECT_TRUE(port.wire.ends_with("\x01.\x02\r\n"));
}

// While the server leaves more than the limit unread, the next batch waits for it to read.
TEST_F(Relay, TheNextBatchWaitsForTheServerToRead)
{
    RequestSave(std::vector<std::string>(120, "line"));
    StartUpload();
    port.TakeWire();
    port.unsent = (1u << 20) + 1;
    session.HandleBlock("\x04");
    EXPECT_EQ(WakeUps(3), 3);
    EXPECT_EQ(port.wire, "");
    port.unsent = 0;
    WakeUp();
    EXPECT_NE(port.wire, "");
}

TEST_F(Relay, LongLinesGoInPiecesAndAFullPieceIsClosed)
{
    RequestSave({std::string(450, 'a'), std::string(200, 'b'), "", "end"});
    port.TakeWire();
    StartUpload();
    const std::string wire = port.TakeWire();
    const std::string expected = std::string(200, 'a') + "\x01\r\n" + std::string(200, 'a') + "\x01\r\n" +
                                 std::string(50, 'a') + "\r\n" + std::string(200, 'b') + "\x01\r\n\r\n" +
                                 "\r\n" + "end\r\n\x01.\x02\r\n";
    ASSERT_GE(wire.size(), expected.size());
    EXPECT_EQ(wire.substr(wire.size() - expected.size()), expected);
}

TEST_F(Relay, RefusedOrCutUploadAnswersTheEditor)
{
    RequestSave({"x"});
    StartUpload();
    session.HandleBlock("\x05");
    EXPECT_EQ(Response("S1"), "[201] Error in Data Transfer.\r\n");
    EXPECT_EQ(view.terminal, "Upload Checksum Fail\r\n");

    std::filesystem::remove(Commands() + "S1.resp");
    RequestSave({"x"});
    StartUpload();
    session.HandleBlock("\x05\x06");
    EXPECT_EQ(Response("S1"), "[201] Error in Data Transfer.\r\n") << "the first outcome byte decides";
    EXPECT_EQ(view.terminal, "Upload Checksum Fail\r\nUpload Checksum Fail\r\n\x06");

    std::filesystem::remove(Commands() + "S1.resp");
    RequestSave({"x"});
    session.Tick();
    port.connected = false;
    session.OnDisconnected();
    EXPECT_FALSE(session.Uploading());
    EXPECT_EQ(Response("S1"), "[201] ERROR: d3host not connected.\r\n");
}

TEST_F(Relay, TransferFileThatCannotBeReadIsNeverRelayedAsACopy)
{
    // Relaying the copy without its upload would save the stale working item as the user's.
    WriteWhole(Commands() + "elsewhere", "x\r\n");
    std::filesystem::create_symlink(Commands() + "elsewhere", Commands() + "T1");
    WriteCommand("S1", Packet("copy", "BrackleEditordata T1 (o", "(BP HELLO"));
    port.TakeWire();
    session.Tick();
    EXPECT_EQ(port.wire, "");
    EXPECT_EQ(Response("S1"), "[201] Error in Data Transfer.\r\n");
    EXPECT_FALSE(Exists("S1.cmd"));
}

TEST_F(Relay, ItemTheWireCannotCarryIsRefusedWithItsLineCharacterAndColumn)
{
    struct Case
    {
        std::string bad, first;
    };
    const Case cases[] = {
        {"a\x03", "0x03 in column 2"},
        {"ab \x9F\x9B", "\"\x9F\" (0x9F) in column 4"},
        {"x\x01", "0x01 in column 2"},
        {"\x01.\x02", "0x01 in column 1"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Commands() + "S1.resp");
        RequestSave({"fine", c.bad});
        port.TakeWire();
        session.Tick();
        EXPECT_EQ(port.wire, "");
        EXPECT_EQ(Response("S1"), "[201] Error in Data Transfer. Line 2 holds characters that cannot be "
                                  "uploaded. The first is " +
                                      c.first + ".\r\n");
        EXPECT_FALSE(Exists("S1.cmd"));
    }
}

TEST_F(Relay, CopyWithoutItsWorkingFileIsRelayedAndABadNameIsNot)
{
    WriteCommand("S1", Packet("copy", "BrackleEditordata MISSING (o", "(BP X"));
    port.TakeWire();
    session.Tick();
    EXPECT_NE(port.TakeWire().find("S1\x03"
                                   "copy"),
              std::string::npos);

    WriteCommand("S2", Packet("copy", "BrackleEditordata ../T1 (o", "(BP X"));
    session.Tick();
    EXPECT_EQ(port.wire, "");
    EXPECT_EQ(Response("S2"), "[201] Error in Data Transfer.\r\n");
}

// "&Reset Upload", or 20 s without a line sent, ends the upload on the wire, so that the command
// program refuses the partial item and reads commands again, and answers its request at once.
// The command program's answer to the ended upload is not shown.
TEST_F(Relay, AResetOrStalledUploadIsEndedOnTheWireAndAnswered)
{
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled" : "reset");
        std::filesystem::remove(Commands() + "S1.resp");
        RequestSave(std::vector<std::string>(100, "x"));
        StartUpload();
        ASSERT_TRUE(session.Uploading());
        port.TakeWire();
        if (stalled) {
            env.now += 20000;
            session.Tick();
            EXPECT_TRUE(session.Uploading());
            env.now += 1;
            session.Tick();
        } else {
            session.ResetUpload();
        }
        EXPECT_FALSE(session.Uploading());
        EXPECT_EQ(port.TakeWire(), "\x01.\x02\r\n");
        EXPECT_EQ(Response("S1"), "[201] Error in Data Transfer.\r\n");
        EXPECT_EQ(view.status[2], "Connected.");
        view.terminal.clear();
        session.HandleBlock("\x04\x05:");
        EXPECT_EQ(view.terminal, ":");
        session.HandleBlock("\x05");
        EXPECT_EQ(view.terminal, ":\x05") << "only the answer to the ended upload is taken";
    }
}

TEST_F(Relay, RepliesWriteResponseAndItemFiles)
{
    session.HandleBlock(Frame("6.1", "R1", {"line one", "line two"}));
    EXPECT_EQ(Response("R1"), "line one\r\nline two\r\n");
    session.HandleBlock(Frame("6.9", "R2", {"T9", "first", "second"}));
    EXPECT_EQ(ReadWhole(Commands() + "T9"), "first\r\nsecond\r\n");
    EXPECT_EQ(Response("R2"), "[805] 1 item copied\r\n");
    session.HandleBlock(Frame("6.8", "R3", {"x"}));
    EXPECT_FALSE(Exists("R3.resp"));
    session.HandleBlock(Frame("6.1", "R1", {"again"}));
    EXPECT_EQ(Response("R1"), "line one\r\nline two\r\n") << "an existing response is not replaced";
    EXPECT_EQ(ReadWhole(Commands() + "R1.____"), "again\r\n");
}

// A name from the server is used only as a plain file name in the command directory. A refused
// transfer file name is answered at once, so the editor need not wait for its time-out; a refused
// request name (one with a line break in it too, which must not shift the reply's lines) cannot
// be answered and writes nothing.
TEST_F(Relay, NamesFromTheServerMustBePlainFileNames)
{
    const std::vector<std::string> badNames = {"../x", "/tmp/x", "a/b",   "a\\b",   "..",    ".",
                                               "",     "a\x01",  "X.cmd", "X.RESP", "X.____"};
    for (const std::string& bad : badNames) {
        SCOPED_TRACE(bad);
        session.HandleBlock(Frame("6.1", bad, {"text"}));
        session.HandleBlock(Frame("6.9", "R1", {bad, "text"}));
        EXPECT_EQ(Response("R1"), "[201] ERROR: Refused transfer file name.\r\n");
        std::filesystem::remove(Commands() + "R1.resp");
    }
    session.HandleBlock(Frame("6.1", "R2\nR3", {"R2", "text"}));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"Prod"}));
}

TEST_F(Relay, LaunchEditorStartsTheEditorBesideTheProgram)
{
    std::filesystem::remove_all(Commands());
    env.started.clear(); // the command program's first reply started one
    session.LaunchEditor();
    ASSERT_EQ(env.started.size(), 1u);
    EXPECT_EQ(env.started[0].program, dir.Path() + "Scrivel");
    EXPECT_EQ(env.started[0].arguments, (std::vector<std::string>{"path=" + Commands()}));
    EXPECT_EQ(env.started[0].directory, dir.Path());
    EXPECT_TRUE(std::filesystem::is_directory(Commands()));
    EXPECT_TRUE(view.messages.empty());

    port.connected = false;
    session.LaunchEditor();
    EXPECT_EQ(env.started.size(), 1u) << "nothing while not connected";
}

TEST_F(SessionTest, LaunchEditorBeforeAnyReplyWarnsAndGoesOn)
{
    session.LaunchEditor();
    EXPECT_EQ(view.messages,
              (std::vector<std::string>{
                  "Scrivel Command Interface not running.\r\nExecute \"scrivel.command\" at TCL"}));
    EXPECT_EQ(env.started.size(), 1u);
}

class Login : public LoginHandler
{
public:
    explicit Login(FakePort& port) : port_(port) {}
    std::vector<std::string> calls;
    void BeforeConnect(const TTarnSetting&) override
    {
        calls.push_back(port_.connects.empty() ? "before" : "late");
    }
    void Connected(const TTarnSetting&) override { calls.push_back("connected"); }
    void ConnectReaction(const TTarnSetting&) override { calls.push_back("connect"); }
    void Match(std::string_view block, const TTarnSetting*) override
    {
        calls.push_back("match " + std::string(block));
    }
    void ReplyArrived() override { calls.push_back("reply"); }

private:
    FakePort& port_;
};

TEST_F(SessionTest, GoAndStop)
{
    Login login(port);
    session.SetLoginHandler(&login);
    port.connected = false;
    session.OnDisconnected();
    WriteCommand("OLD", "x");
    port.onConnect = [this] {
        port.connected = true;
        session.OnConnected();
    };
    session.GoStop();
    EXPECT_FALSE(Exists("OLD.cmd"));
    EXPECT_EQ(port.connects, (std::vector<std::string>{"d3host:23"}));
    EXPECT_EQ(view.caption, "&Stop");
    EXPECT_EQ(view.status[2], "Connected.");
    session.Receive("abc\x9F\x9B");
    EXPECT_EQ(login.calls,
              (std::vector<std::string>{"before", "connected", "connect", "reply", "match abc"}));

    session.GoStop();
    session.OnDisconnected();
    EXPECT_EQ(view.status[2], "NOT connected.");
    EXPECT_EQ(view.caption, "&Go");
    EXPECT_EQ(view.terminal.substr(view.terminal.size() - 15), "Disconnected.\r\n");
    EXPECT_FALSE(session.CommandProgramRunning());
}

TEST_F(SessionTest, GoRefusesAPortOutsideTheRangeInsteadOfWrappingIt)
{
    port.connected = false;
    session.OnDisconnected();
    const std::pair<std::string, std::string> cases[] = {
        {"89568", "error: The port must be a number from 1 to 65535; \"89568\" is not."},
        {"0", "error: The port must be a number from 1 to 65535; \"0\" is not."},
        {"99999999999", "error: The port must be a number from 1 to 65535; \"99999999999\" is not."},
        {"2323", ""},
        {"", ""},
    };
    for (const auto& [stored, message] : cases) {
        SCOPED_TRACE(stored);
        TTarnSetting profile = *session.CurrentConnection();
        profile.SetValue("PORT", stored);
        session.SetCurrentConnection(profile);
        view.messages.clear();
        port.connects.clear();
        session.GoStop();
        if (message.empty()) {
            EXPECT_EQ(port.connects,
                      (std::vector<std::string>{"d3host:" + (stored.empty() ? "23" : stored)}));
            session.GoStop(); // the connect under way is given up
        } else {
            EXPECT_EQ(view.messages, std::vector<std::string>{message});
            EXPECT_TRUE(port.connects.empty());
        }
    }
}

// A server that sends option requests, or questions the terminal answers, and never reads gets no
// answers once too much waits unread.
TEST_F(SessionTest, RequestsGoUnansweredWhileTheServerDoesNotRead)
{
    port.TakeWire();
    session.Receive("\xFF\xFD\x01");
    session.WriteFromTerminal("\x1B[24;1R");
    EXPECT_EQ(port.TakeWire(), "\xFF\xFB\x01\x1B[24;1R");
    port.unsent = (1u << 20) + 1;
    session.Receive("\xFF\xFE\x01\xFF\xFD\x01");
    session.WriteFromTerminal("\x1B[24;1R");
    EXPECT_EQ(port.wire, "");
    port.unsent = 0;
    session.Receive("\xFF\xFE\x01");
    EXPECT_EQ(port.TakeWire(), "\xFF\xFC\x01");
}

TEST_F(SessionTest, AServerThatLeavesTooMuchUnreadIsDisconnectedWithAMessage)
{
    session.OnPeerNotReading();
    EXPECT_FALSE(port.connected);
    EXPECT_EQ(view.messages,
              (std::vector<std::string>{"error: The server at d3host does not read what is sent "
                                        "to it; the session has been closed."}));
}

TEST_F(SessionTest, GoWithoutHostOnlyClearsCommands)
{
    port.connected = false;
    TTarnSetting profile("Prod", dir.Path());
    session.SetCurrentConnection(profile);
    WriteCommand("OLD", "x");
    session.GoStop();
    EXPECT_FALSE(Exists("OLD.cmd"));
    EXPECT_TRUE(port.connects.empty());
    EXPECT_EQ(view.events.back(), "terminal tab");
}

} // namespace

namespace {

// A connection lost part-way through a Telnet command, after options were negotiated: the next
// connection starts with the codec clean. Its first text is shown, its option requests are
// answered afresh, and Enter goes as CR LF until that server has sent a command of its own.
TEST_F(SessionTest, ANewConnectionStartsTheTelnetCodecClean)
{
    const std::string willEcho = "\xFF\xFB\x01";
    session.Receive(willEcho + willEcho + willEcho + "\xFF\xFD\x18");
    EXPECT_EQ(port.TakeWire(), "\xFF\xFD\x01\xFF\xFD\x01\xFF\xFB\x18") << "a repeat is acknowledged once";
    session.SendChar('\r');
    EXPECT_EQ(port.TakeWire(), "\r");
    session.Receive("\xFF\xFA\x18"
                    "\x01"
                    "cut");
    port.connected = false;
    session.OnDisconnected();

    port.connected = true;
    session.OnConnected();
    view.terminal.clear();
    session.SendChar('\r');
    EXPECT_EQ(port.TakeWire(), "\r\n");
    session.Receive("login:");
    EXPECT_EQ(view.terminal, "login:");
    session.Receive(willEcho);
    EXPECT_EQ(port.TakeWire(), "\xFF\xFD\x01");
}

} // namespace
