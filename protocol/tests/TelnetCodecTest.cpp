// The Telnet codec both ends share: what the decoder finds in a stream however it is split, the
// bound on a subnegotiation, the encoders, and the option table's one answer to a repeat.
#include "protocol/TelnetCodec.h"
#include "tests/support/ByteString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace telnet;

// Every event as text, data runs joined, so a stream split anywhere reads the same.
class Recorder : public DecoderEvents
{
public:
    std::vector<std::string> events;
    std::vector<std::string> payloads;

    void OnData(std::string_view data) override
    {
        if (events.empty() || events.back().rfind("data ", 0) != 0)
            events.emplace_back("data ");
        events.back().append(data);
    }
    void OnOption(unsigned char command, unsigned char option) override
    {
        events.push_back("option " + std::to_string(command) + " " + std::to_string(option));
    }
    void OnSubnegotiation(std::string_view payload) override
    {
        events.push_back("sub " + std::to_string(payload.size()));
        payloads.emplace_back(payload);
    }
    void OnCommand(unsigned char command) override { events.push_back("command " + std::to_string(command)); }
};

TEST(TelnetDecoder, FindsTheSameEventsWhereverTheStreamIsSplit)
{
    const std::string stream = "ab" + Bytes({kIac, kIac}) + "c" + Bytes({kIac, kWill, kEcho}) +
                               Bytes({kIac, kSb, kTerminalType, kTerminalTypeSend, kIac, kIac, kIac, kSe}) +
                               Bytes({kIac, 241}) + "d" + Bytes({kIac, kDont, 5}) + "e";
    const std::vector<std::string> expected = {
        "data ab\xFF"
        "c",
        "option 251 1",
        "sub 3",
        "command 241",
        "data d",
        "option 254 5",
        "data e",
    };
    for (size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        Decoder decoder;
        Recorder recorder;
        decoder.Feed(std::string_view(stream).substr(0, split), recorder);
        decoder.Feed(std::string_view(stream).substr(split), recorder);
        EXPECT_EQ(recorder.events, expected);
        ASSERT_EQ(recorder.payloads.size(), 1u);
        EXPECT_EQ(recorder.payloads[0], Bytes({kTerminalType, kTerminalTypeSend, kIac}));
    }
}

// A subnegotiation that never ends holds no more than its bound, however much comes; its end, or
// any other command inside it, hands the stream back to data.
TEST(TelnetDecoder, ASubnegotiationIsBoundedAndEndsAtAnyCommand)
{
    Decoder decoder;
    Recorder recorder;
    decoder.Feed(Bytes({kIac, kSb, kTerminalType}), recorder);
    const std::string flood(64 * 1024, 'x');
    for (int i = 0; i < 16; ++i)
        decoder.Feed(flood, recorder);
    decoder.Feed(Bytes({kIac, kSe}) + "after", recorder);
    ASSERT_EQ(recorder.payloads.size(), 1u);
    EXPECT_EQ(recorder.payloads[0].size(), Decoder::kMaxSubnegotiation);
    EXPECT_EQ(recorder.payloads[0].substr(0, 2), Bytes({kTerminalType}) + "x");
    EXPECT_EQ(recorder.events.back(), "data after");

    // IAC followed by anything but SE or IAC ends it without an event.
    recorder.events.clear();
    decoder.Feed(Bytes({kIac, kSb, kTerminalType, 'y', kIac, kWill, kEcho}) + "z", recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"data " + Bytes({kEcho}) + "z"}));
}

// A decoder reset part-way through a command (a connection that ended) reads the next stream as new.
TEST(TelnetDecoder, ResetForgetsACommandCutShort)
{
    for (const std::string& cut : {Bytes({kIac}), Bytes({kIac, kDo}), Bytes({kIac, kSb, kTerminalType, 'x'}),
                                   Bytes({kIac, kSb, kTerminalType, kIac})}) {
        Decoder decoder;
        Recorder recorder;
        decoder.Feed(cut, recorder);
        decoder.Reset();
        decoder.Feed("login:" + Bytes({kIac, kSe}), recorder);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"data login:", "command 240"}));
        EXPECT_TRUE(recorder.payloads.empty());
    }
}

TEST(TelnetEncoders, CommandsSubnegotiationsAndDataDoubleEvery255)
{
    EXPECT_EQ(Command(kWill, kEcho), Bytes({kIac, kWill, kEcho}));
    EXPECT_EQ(Subnegotiation(Bytes({kTerminalType, kTerminalTypeIs}) + "VT100"),
              Bytes({kIac, kSb, kTerminalType, kTerminalTypeIs}) + "VT100" + Bytes({kIac, kSe}));
    EXPECT_EQ(Subnegotiation(Bytes({kTerminalType, kIac})),
              Bytes({kIac, kSb, kTerminalType, kIac, kIac, kIac, kSe}));
    EXPECT_EQ(EscapeData("a" + Bytes({kIac}) + "b" + Bytes({kIac})),
              "a" + Bytes({kIac, kIac}) + "b" + Bytes({kIac, kIac}));
    EXPECT_EQ(EscapeData(""), "");
}

// A request for the state already in force is answered once per command and option, so two ends
// that both acknowledge cannot loop; a reset (a new connection) forgets the options and the repeats.
TEST(TelnetOptionTable, ARepeatIsAnsweredOnceUntilReset)
{
    OptionTable table;
    EXPECT_FALSE(table.Enabled(true, kEcho));
    table.Set(true, kEcho, true);
    EXPECT_TRUE(table.Enabled(true, kEcho));
    EXPECT_FALSE(table.Enabled(false, kEcho)) << "the sides are apart";
    EXPECT_TRUE(table.FirstRepeat(kDo, kEcho));
    EXPECT_FALSE(table.FirstRepeat(kDo, kEcho));
    EXPECT_TRUE(table.FirstRepeat(kWill, kEcho)) << "each command keeps its own";
    EXPECT_TRUE(table.FirstRepeat(kDo, kTerminalType)) << "each option keeps its own";
    EXPECT_FALSE(table.FirstRepeat(kSb, kEcho)) << "no option request";
    table.Reset();
    EXPECT_FALSE(table.Enabled(true, kEcho));
    EXPECT_TRUE(table.FirstRepeat(kDo, kEcho));
}

} // namespace
