// The stand-in's session fed bytes directly, its writes recorded one by one.
#include "TelnetSession.h"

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
        EXPECT_FALSE(database.GetItem("DEMO", d3sim::kWorkingFileName, "T1"));
    }

    // Within its counts an upload is taken as before.
    output.writes.clear();
    session.Receive(upload + "2 4 0\r\nab\x01\r\nc\r\nd\r\n\x01.\x02\r\n");
    EXPECT_EQ(output.All(), "\x06");
    EXPECT_EQ(database.GetItem("DEMO", d3sim::kWorkingFileName, "T1"), (d3sim::ItemLines{"abc", "d"}));
}

} // namespace
