// The stand-in's session fed bytes directly, its writes recorded one by one.
#include "d3sim/TelnetSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingOutput final : public d3sim::SessionOutput
{
public:
    std::vector<std::string> writes;

    void Send(std::string_view bytes) override { writes.emplace_back(bytes); }
    void Pause(int) override {}
    void Close() override {}
    std::string All() const
    {
        std::string all;
        for (const std::string& write : writes)
            all += write;
        return all;
    }
};

class TelnetSessionTest : public ::testing::Test
{
protected:
    static d3sim::ServerOptions Options()
    {
        d3sim::ServerOptions options;
        options.account = "DEMO";
        return options;
    }
    void SetUp() override
    {
        session.Start();
        output.writes.clear();
    }
    void StartCommandProgram()
    {
        session.Receive("scrivel.command\r");
        ASSERT_TRUE(session.CommandProgramRunning());
        output.writes.clear();
    }

    d3sim::Database database;
    RecordingOutput output;
    d3sim::TelnetSession session{database, Options(), output};
};

TEST_F(TelnetSessionTest, TheEchoOfOneBlockIsOneWrite)
{
    session.Receive("who\r");
    ASSERT_EQ(output.writes.size(), 1u);
    EXPECT_EQ(output.writes[0], "who\r\n0 user DEMO\r\n:");
}

// Arrow and function keys pressed at the prompt neither move the cursor over earlier lines
// through their echo nor end up in the command line.
TEST_F(TelnetSessionTest, KeySequencesTypedAtThePromptAreNeitherEchoedNorKept)
{
    session.Receive("w\x1B[A\x1BOPh\x1B[15~o\x1B[1;5D\x07\r");
    EXPECT_EQ(output.All(), "who\r\n0 user DEMO\r\n:");
    output.writes.clear();
    // A sequence split over blocks is passed over the same way.
    session.Receive("x\x1B");
    session.Receive("[");
    session.Receive("B\b\r");
    EXPECT_EQ(output.All(), "x\b \b\r\n:");
}

TEST_F(TelnetSessionTest, AnUploadBeyondItsAnnouncedSizeIsRefusedAtOnce)
{
    const std::string upload = "\x9F"
                               "d3Tarnlink\x03"
                               "11\x03T1\x03upload\x03T1\x03\x03\x9B";
    struct Case
    {
        const char* label;
        std::string header;
        std::string lines; // sent after the header, without the end marker
    };
    const Case cases[] = {
        {"more lines than announced", "1 1 0\r\n", "a\r\nb\r\n"},
        {"more characters than announced", "2 3 0\r\n", "ab\r\ncd\r\n"},
        {"a continued piece beyond the characters", "1 3 0\r\n", "abcd\x01\r\n"},
        {"an announced size beyond any item", "1 999999999999 0\r\n", ""},
        {"a negative count", "-1 0 0\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartCommandProgram();
        session.Receive(upload + c.header + c.lines);
        EXPECT_EQ(output.All(), "\x05");
        // The session takes packets again.
        output.writes.clear();
        session.Receive("Scrivel.command\r\n");
        EXPECT_EQ(output.All(), "OK\r\n");
        EXPECT_FALSE(database.GetItem("DEMO", relay::kWorkingFile, "T1"));
    }

    // Within its counts an upload is taken as before.
    output.writes.clear();
    session.Receive(upload + "2 4 0\r\nab\x01\r\nc\r\nd\r\n\x01.\x02\r\n");
    EXPECT_EQ(output.All(), "\x06");
    EXPECT_EQ(database.GetItem("DEMO", relay::kWorkingFile, "T1"), (d3sim::ItemLines{"abc", "d"}));
}

// A packet longer than the command program reads is answered with an error, and the packets after
// it are read as ever, whether its 0x9B comes late or never.
TEST_F(TelnetSessionTest, AnOverlongPacketIsAnsweredAndTheNextIsRead)
{
    const std::string overlong = "\x9FS\x03"
                                 "11\x03R9\x03"
                                 "copy\x03" +
                                 std::string((1 << 20) + 10, 'x');
    const std::string next = "\x9FS\x03"
                             "11\x03R10\x03"
                             "ct \x03md HELLO\x03\x9B\r\n";
    for (const std::string& ending : {std::string("\x9B\r\n"), std::string("\r\n")}) {
        StartCommandProgram();
        const std::string input = overlong + ending + next;
        for (size_t at = 0; at < input.size(); at += 4096)
            session.Receive(std::string_view(input).substr(at, 4096));
        const std::string all = output.All();
        const size_t error = all.find("\x03R9\x03[201] ERROR: Command packet longer than 1048576 bytes.\x9B");
        const size_t answer = all.find("\x03R10\x03");
        EXPECT_NE(error, std::string::npos) << all.size();
        EXPECT_NE(answer, std::string::npos) << all.size();
        EXPECT_LT(error, answer);
    }
}

// The command program asks for each batch with 0x04; lines that come before it asked are refused
// with 0x05, as a command program that checks the upload would.
TEST_F(TelnetSessionTest, UploadLinesSentBeforeTheyWereAskedForAreRefused)
{
    const std::string request = "\x9F"
                                "d3Tarnlink\x03"
                                "11\x03T1\x03upload\x03T1\x03\x03\x9B";
    const auto lines = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += "x\r\n";
        return text;
    };
    const std::string end = "\x01.\x02\r\n";
    struct Case
    {
        const char* label;
        std::vector<std::string> blocks; // each received once the answer to the one before went out
        std::string answers;
    };
    const Case cases[] = {
        {"paced",
         {request + "120 120 0\r\n" + lines(0, 49), lines(49, 99), lines(99, 120) + end},
         "\x04\x04\x06"},
        {"all at once", {request + "120 120 0\r\n" + lines(0, 120) + end}, "\x04\x05"},
        {"the second batch early",
         {request + "120 120 0\r\n" + lines(0, 49), lines(49, 120) + end},
         "\x04\x04\x05"},
        {"sixty lines go in one batch", {request + "59 59 0\r\n" + lines(0, 59) + end}, "\x06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartCommandProgram();
        for (const std::string& block : c.blocks)
            session.Receive(block);
        EXPECT_EQ(output.All(), c.answers);
        output.writes.clear();
        session.Receive("Scrivel.command\r\n");
        EXPECT_EQ(output.All(), "OK\r\n") << "the program reads commands again";
    }
}

} // namespace
