/*
 * Tests for TelnetClient. Receive strips Telnet commands out of incoming bytes, returns the data
 * that remains, and sends any answers through the callback passed to the constructor. The fixture
 * appends everything sent to the string sent, so each test compares the replies byte for byte.
 * Reset clears the negotiated state between sessions, and EncodeChar and Encode prepare outgoing
 * keys and text.
 */
#include "tarnlink/core/TelnetClient.h"
#include "tests/support/ByteString.h"

#include <gtest/gtest.h>

namespace {

// These are the standard Telnet command codes: IAC begins a command, and SB and SE bracket a
// subnegotiation.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

class Client : public ::testing::Test
{
protected:
    std::string sent;
    TelnetClient client{[this](std::string_view bytes) { sent.append(bytes); }};
};

TEST_F(Client, AnswersEachOptionRequest)
{
    struct Case
    {
        int command, option, answer;
    };
    // From the peer, WILL 1 and 25 are accepted with DO and WILL 3 is refused with DONT. DO 1 and
    // 24 are accepted with WILL and DO 31 is refused with WONT. A turn-off request is answered
    // with the matching turn-off reply.
    const Case cases[] = {
        {WILL, 1, DO},  {WILL, 25, DO}, {WILL, 3, DONT}, {DO, 1, WILL},
        {DO, 24, WILL}, {DO, 31, WONT}, {WONT, 1, DONT}, {DONT, 24, WONT},
    };
    for (const Case& c : cases) {
        sent.clear();
        // Reset clears the state the previous case set, so each answer depends only on its own
        // case.
        client.Reset();
        // The turn-off requests need the option on first.
        if (c.command == WONT)
            client.Receive(Bytes({IAC, WILL, c.option}));
        if (c.command == DONT)
            client.Receive(Bytes({IAC, DO, c.option}));
        sent.clear();
        EXPECT_EQ(client.Receive(Bytes({IAC, c.command, c.option})), "");
        EXPECT_EQ(sent, Bytes({IAC, c.answer, c.option})) << c.command << " " << c.option;
    }
}

TEST_F(Client, RequestForTheStateInForceIsAnsweredOnceSoPeersCannotLoop)
{
    // The first WILL turns the option on and gets DO. The second asks for the state already in
    // force and is answered once more; the third gets no reply.
    client.Receive(Bytes({IAC, WILL, 1, IAC, WILL, 1, IAC, WILL, 1}));
    EXPECT_EQ(sent, Bytes({IAC, DO, 1, IAC, DO, 1}));
    sent.clear();
    // Option 5 starts off, so WONT and DONT each get one reply and their repeats get none.
    client.Receive(Bytes({IAC, WONT, 5, IAC, WONT, 5, IAC, DONT, 5, IAC, DONT, 5}));
    EXPECT_EQ(sent, Bytes({IAC, DONT, 5, IAC, WONT, 5}));
    sent.clear();
    // A refused request is refused every time, as it asks for a change.
    client.Receive(Bytes({IAC, DO, 31, IAC, DO, 31}));
    EXPECT_EQ(sent, Bytes({IAC, WONT, 31, IAC, WONT, 31}));
}

TEST_F(Client, CommandsSplitAnywhereAreRemovedAndIacIacIsOneByte)
{
    const std::string stream = "ab" + Bytes({IAC, DO, 24}) + "c" + Bytes({IAC, IAC}) + "d" +
                               Bytes({IAC, SB, 24, 1, IAC, SE}) + "e" + Bytes({IAC, 241}) + "f";
    // Every split point is tried, including an empty first or second half, so commands and IAC IAC
    // pairs must be put back together across calls. IAC 241 is dropped without a reply, and the SB
    // 24 request with content 1 gets the VT100 reply.
    for (size_t split = 0; split <= stream.size(); ++split) {
        sent.clear();
        client.Reset();
        std::string data = client.Receive(stream.substr(0, split));
        data += client.Receive(stream.substr(split));
        EXPECT_EQ(data, "abc\xFF"
                        "def")
            << "split at " << split;
        EXPECT_EQ(sent, Bytes({IAC, WILL, 24}) + Bytes({IAC, SB, 24, 0}) + "VT100" + Bytes({IAC, SE}))
            << "split at " << split;
    }
}

TEST_F(Client, OnlyASendRequestGetsTheTerminalType)
{
    // Content 0 followed by text, or 1 followed by another byte, gets no reply. Content that is
    // exactly the byte 1 does get one, even under option 99.
    client.Receive(Bytes({IAC, SB, 24, 0, 'x', IAC, SE, IAC, SB, 24, 1, 2, IAC, SE}));
    EXPECT_EQ(sent, "");
    client.Receive(Bytes({IAC, SB, 99, 1, IAC, SE}));
    EXPECT_EQ(sent, Bytes({IAC, SB, 24, 0}) + "VT100" + Bytes({IAC, SE})) << "the option byte is not checked";
}

TEST_F(Client, EnterIsCrAloneOnceTheServerNegotiatedAndDataDoublesIac)
{
    // Enter is CR LF until the server has sent WILL 1, and CR alone after that. A 0xFF data byte
    // is doubled so it is not read as IAC.
    EXPECT_EQ(client.EncodeChar('\r'), "\r\n");
    EXPECT_EQ(client.EncodeChar('a'), "a");
    client.Receive(Bytes({IAC, WILL, 1}));
    EXPECT_EQ(client.EncodeChar('\r'), "\r");
    EXPECT_EQ(client.EncodeChar('\xFF'), "\xFF\xFF");
    EXPECT_EQ(TelnetClient::Encode("a\xFF"
                                   "b"),
              "a\xFF\xFF"
              "b");
    client.Reset();
    EXPECT_EQ(client.EncodeChar('\r'), "\r\n") << "the mark is cleared with the session";
}

} // namespace
