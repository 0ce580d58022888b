/*
 * Drives the auto-login against a writer that records every output instead of a connection.
 * SendCodedText turns "<number>" codes into single bytes and sends the rest as typed, and
 * SendQuorlAnswer answers a challenge according to its version. A TAutoLogin holds pending
 * "wait=send" actions and an accumulator of received text. Each Match call gets a block plus the
 * challenge version and phrase, answers a pending challenge first, and otherwise fires at most one
 * action. ReplyArrived ends the login and drops whatever is still pending.
 */
#include "tarnlink/core/AutoLogin.h"
#include "protocol/Quorl.h"

#include <gtest/gtest.h>

namespace {

// Records what the login sends; "\r\n" marks a WriteLn.
class RecordingWriter : public TLoginWriter
{
public:
    bool Connected() const override { return connected; }
    void Write(std::string_view text) override { sent.emplace_back(text); }
    void WriteLn(std::string_view text) override { sent.push_back(std::string(text) + "\r\n"); }

    // Tests set this to false to check that nothing at all goes out while the link is down.
    bool connected = true;
    std::vector<std::string> sent;
};

using Sent = std::vector<std::string>;

TEST(SendCodedText, CodesBecomeBytesAndEverythingElseStaysAsTyped)
{
    struct Case
    {
        std::string text;
        std::string sent;
    };
    // Worked examples: "<321>" gives 321 mod 256 = 65, which is "A". 2147483647 is 0x7FFFFFFF, so
    // its low byte is 0xFF. 2147483648, one past the largest 32-bit int, is kept as text. An
    // unclosed "<12" at the end is dropped, and a "<" inside an open code starts it over, so
    // "<1<65>" sends only "A".
    const Case cases[] = {
        {"user<13>", "user\r"},
        {"<27>[H", "\x1B[H"},
        {"<256>", std::string(1, '\0')},
        {"<321>", "A"}, // the low byte of the number
        {"a<b", "a<b"},
        {"<12x", "<12x"},
        {"<>", "<>"},
        {"x<2147483647>", "x\xFF"},
        {"x<2147483648>", "x<2147483648>"},
        {"x<99999999999999999999>", "x<99999999999999999999>"},
        {"abc<12", "abc"},
        {"<1<65>", "A"},
        {"<-1>", "<-1>"},
        {"a>b", "a>b"},
        {"pass<13><10>", "pass\r\n"},
    };
    for (const Case& c : cases) {
        RecordingWriter writer;
        SendCodedText(writer, c.text);
        EXPECT_EQ(writer.sent, Sent{c.sent}) << c.text;
    }
}

TEST(SendCodedText, NothingGoesOutForAnEmptyTextOrWithoutAConnection)
{
    RecordingWriter writer;
    SendCodedText(writer, "");
    writer.connected = false;
    SendCodedText(writer, "user<13>");
    // The challenge answer is held back too while disconnected, even for version 1, which ignores
    // the phrase.
    SendQuorlAnswer(writer, 1, "12:34:56", "");
    EXPECT_TRUE(writer.sent.empty());
}

TEST(SendQuorlAnswer, SendsOneLineForEveryVersion)
{
    RecordingWriter writer;
    SendQuorlAnswer(writer, 1, "12:34:56", "ignored");
    SendQuorlAnswer(writer, 1, "ab:cd:ef", "");
    SendQuorlAnswer(writer, 2, "12:34:56", "secret");
    SendQuorlAnswer(writer, 2, "12:34", "secret");
    SendQuorlAnswer(writer, 3, "12:34:56", "secret");
    // Version 1 gives "-1" for a time that is not digits. Version 2 gives an empty line for a
    // short time such as "12:34", and version 3 gives only an empty line. Each call still makes
    // exactly one WriteLn.
    EXPECT_EQ(writer.sent, (Sent{"7\r\n", "-1\r\n", "3B4C764816118B81579C0D3E9E289FC7\r\n", "\r\n", "\r\n"}));
}

class AutoLoginTest : public ::testing::Test
{
protected:
    // Every block goes through Match with the fixture's current challenge version and phrase.
    void Receive(std::string_view block) { login.Match(block, quorlVersion, phrase, writer); }

    TAutoLogin login;
    RecordingWriter writer;
    int quorlVersion = 0;
    std::string phrase;
};

TEST_F(AutoLoginTest, OneActionFiresPerBlockInProfileOrder)
{
    login.SetPendingActions("one=A<13>\r\ntwo=B<13>\r\n");
    // Actions are tried in profile order. "one" is found first, so it fires even though "two"
    // arrived earlier, and the accumulator is cut behind "one".
    Receive("two one");
    EXPECT_EQ(writer.sent, Sent{"A\r"});
    EXPECT_EQ(login.LoginAccumulator(), "") << "cut behind the matched text";
    Receive("x"); // "two" came before "one" and was cut away with it
    EXPECT_EQ(writer.sent, Sent{"A\r"});
    Receive("tw");
    Receive("o");
    EXPECT_EQ(writer.sent, (Sent{"A\r", "B\r"})) << "a wait text split over blocks";
    EXPECT_TRUE(login.PendingActions().empty());
}

TEST_F(AutoLoginTest, AnAwaitedTextAlreadyReceivedFiresWithTheNextBlock)
{
    login.SetPendingActions("Login:=dev<13>\nPassword:=secret<13>\n");
    Receive("Login: Password: ");
    EXPECT_EQ(writer.sent, Sent{"dev\r"});
    // Even an empty block starts a new search, because "Password: " stayed in the accumulator
    // after "Login:" was cut away.
    Receive("");
    EXPECT_EQ(writer.sent, (Sent{"dev\r", "secret\r"}));
}

TEST_F(AutoLoginTest, LinesWithoutWaitTextNeverFire)
{
    login.SetPendingActions("no equals sign\r\n=sent\r\nLogin=x\r\n");
    Receive("no equals sign =sent Login");
    // Only "Login=x" has a wait text. It sends "x" with no line end because no code was given, and
    // the two other lines stay pending.
    EXPECT_EQ(writer.sent, Sent{"x"});
    EXPECT_EQ(login.PendingActions().size(), 2u);
}

TEST_F(AutoLoginTest, ReplyEndsTheLogin)
{
    login.SetPendingActions("Login:=dev<13>\r\n");
    Receive("Welc");
    // After ReplyArrived the pending actions are gone, so the later "Login:" fires nothing and is
    // not kept.
    login.ReplyArrived();
    Receive("Login:");
    EXPECT_TRUE(writer.sent.empty());
    EXPECT_EQ(login.LoginAccumulator(), "") << "nothing pending, nothing kept";
}

TEST_F(AutoLoginTest, ChallengeIsAnsweredOnceBeforeAnyAction)
{
    quorlVersion = 2;
    phrase = "secret";
    login.SetPendingQuorlVersion(2);
    login.SetPendingActions("PIN=never\r\nLogin:=dev<13>\r\n");
    // The challenge time is split between two blocks and is still found whole.
    Receive("\r\n12:34:5");
    Receive("6 ENTER PIN>>");
    EXPECT_EQ(writer.sent, Sent{QuorlV2Answer("12:34:56", "secret") + "\r\n"});
    // Answering clears the pending version, so the challenge is answered once per login.
    EXPECT_EQ(login.PendingQuorlVersion(), 0);
    // "PIN" was in the prompt's block but did not fire, so the challenge used up that text. The
    // next block fires "Login:".
    Receive("Login: ");
    Receive("12:34:56 ENTER PIN>>");
    // The first prompt went to the challenge alone; a later one is plain text for the actions.
    EXPECT_EQ(writer.sent, (Sent{writer.sent[0], "dev\r", "never"}));
}

TEST_F(AutoLoginTest, ChallengeCases)
{
    struct Case
    {
        int version;
        std::string block;
        std::string sent; // empty: nothing sent
    };
    const Case cases[] = {
        {1, "ENTER PIN>> at the start", "-1\r\n"}, // the challenge is "ENTER PI"
        {1, "ab:cd:ef ENTER PIN>>", "-1\r\n"},
        {1, "Time 23:59:59 ENTER PIN>>", "11\r\n"},
        {2, "1 ENTER PIN>>", "\r\n"}, // too short: an empty line
        {0, "12:34:56 ENTER PIN>>", ""},
    };
    for (const Case& c : cases) {
        TAutoLogin fresh;
        RecordingWriter out;
        // Each case gets a new TAutoLogin, so no accumulator or pending state carries over from
        // the one before.
        fresh.SetPendingQuorlVersion(c.version);
        fresh.Match(c.block, c.version, "p", out);
        EXPECT_EQ(out.sent, c.sent.empty() ? Sent{} : Sent{c.sent}) << c.block;
    }
}

TEST_F(AutoLoginTest, AccumulatorStaysBoundedWhileAWaitTextNeverComes)
{
    const std::string wait(100, 'w');
    login.SetPendingActions(wait + "=go\r\n");
    const std::string noise(1000, 'n');
    for (int i = 0; i < 1000; ++i)
        Receive(noise);
    // After 1000 blocks of 1000 bytes, the accumulator keeps at most the wait text's 100 bytes
    // plus kAccumulatorTail, not the full million.
    EXPECT_LE(login.LoginAccumulator().size(), wait.size() + TAutoLogin::kAccumulatorTail);
    Receive(wait.substr(0, 60));
    // The first 60 bytes survive the trimming, so the remaining 40 complete the match.
    Receive(wait.substr(60));
    EXPECT_EQ(writer.sent, Sent{"go"}) << "the wait text still found across the cut";
}

} // namespace
