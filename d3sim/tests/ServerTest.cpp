// The stand-in through a real loopback socket.
#include "d3sim/Server.h"
#include "protocol/Quorl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Option builds a three-byte Telnet option message: the IAC byte, the command and the option.
const std::string kIac = "\xFF";
std::string Option(char command, char option)
{
    return kIac + command + option;
}
// What a client answers to the server's opening offer, ending with a subnegotiation that reports
// the terminal type VT100.
const std::string kTarnlinkAnswers = Option('\xFD', 1) + Option('\xFE', 3) + Option('\xFB', 24) + kIac +
                                     "\xFA\x18" + std::string(1, '\0') + "VT100" + kIac + "\xF0";

// A test client that gathers everything the server sends into received and notes when the peer
// closes.
class RawClient
{
public:
    explicit RawClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawClient() { ::close(fd_); }

    // MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE and ending the test
    // process.
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Reads until text shows up after position from, the connection closes or the time is up.
    bool WaitFor(const std::string& text, size_t from = 0, int timeoutMs = 3000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The search starts at from, so text that arrived before a mark cannot satisfy a later
        // wait.
        while (received.find(text, from) == std::string::npos) {
            if (closed || Clock::now() >= deadline)
                return false;
            ReadFor(20);
        }
        return true;
    }
    bool WaitClosed(int timeoutMs = 3000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!closed && Clock::now() < deadline)
            ReadFor(20);
        return closed;
    }
    // Waits up to the given time for data, then takes at most one recv of up to 4096 bytes; a
    // return of 0 or an error marks the connection closed.
    void ReadFor(int milliseconds)
    {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, milliseconds) <= 0)
            return;
        char buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0)
            closed = true;
        else
            received.append(buffer, static_cast<size_t>(got));
    }

    std::string received;
    bool closed = false;

private:
    int fd_ = -1;
};

class ServerTest : public ::testing::Test
{
protected:
    // Puts HELLO and its md catalog entry into DEMO and forces that account; the server picks its
    // own port, checked to be above 0, and a new client connects at once.
    void Start(d3sim::ServerOptions options = {})
    {
        database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
        database.PutItem("DEMO", "md", "HELLO", {"V", "CC", "", "BP HELLO"});
        options.account = "DEMO";
        server = std::make_unique<d3sim::Server>(database, options);
        server->Start();
        ASSERT_GT(server->Port(), 0);
        client = std::make_unique<RawClient>(server->Port());
    }
    // Takes the session from the TCL prompt into the command program: the option answers go
    // together with the mixed-case program name, and the first reply frame, ended by \x9B, must
    // name the program and carry 6.8.
    void StartCommandProgram(d3sim::ServerOptions options = {})
    {
        Start(options);
        ASSERT_TRUE(client->WaitFor(":"));
        client->Send(kTarnlinkAnswers + "scrivel.COMMAND\r");
        ASSERT_TRUE(client->WaitFor("\x9B"));
        EXPECT_NE(client->received.find("\x9FScrivel.command\x03"
                                        "6.8\x03"),
                  std::string::npos);
    }

    d3sim::Database database;
    std::unique_ptr<d3sim::Server> server;
    std::unique_ptr<RawClient> client;
};

// The opening 15 bytes are three 3-byte option messages and a 6-byte subnegotiation asking for the
// terminal type.
TEST_F(ServerTest, NegotiatesOnceAndRecordsTheTerminalType)
{
    Start();
    ASSERT_TRUE(client->WaitFor(":"));
    EXPECT_EQ(client->received.substr(0, 15), Option('\xFB', 1) + Option('\xFB', 3) + Option('\xFD', 24) +
                                                  kIac + "\xFA\x18\x01" + kIac + "\xF0");
    const size_t before = client->received.size();
    // Answers as the connection program gives them change nothing more; a real change is answered once.
    client->Send(kTarnlinkAnswers + Option('\xFE', 1) + Option('\xFE', 1) + Option('\xFB', 31) +
                 Option('\xFC', 31) + "who\r");
    ASSERT_TRUE(client->WaitFor("DEMO", before));
    const std::string answers = client->received.substr(before);
    // The repeated option 1 message and the option 31 offer that is then withdrawn draw exactly
    // two 3-byte answers, 6 bytes in all.
    EXPECT_EQ(answers.substr(0, 6), Option('\xFC', 1) + Option('\xFE', 31));
    EXPECT_EQ(answers.find(kIac, 6), std::string::npos) << "no further option traffic";
    // The terminal type comes from the subnegotiation inside kTarnlinkAnswers.
    EXPECT_EQ(server->LastTerminalType(), "VT100");
}

TEST_F(ServerTest, LoginAsksAgainAfterAWrongPassword)
{
    d3sim::ServerOptions options;
    options.loginUser = "dev";
    options.loginPassword = "secret";
    Start(options);
    ASSERT_TRUE(client->WaitFor("Login: "));
    client->Send("dev\r");
    ASSERT_TRUE(client->WaitFor("Password: "));
    client->Send("wrong\r");
    ASSERT_TRUE(client->WaitFor("Login incorrect\r\nLogin: "));
    // The whole received stream is searched, so the password must not appear anywhere in the echo.
    EXPECT_EQ(client->received.find("wrong"), std::string::npos) << "the password is not echoed";
    // User name and password arrive in one send; "DEV" is accepted for the configured "dev".
    client->Send("DEV\rsecret\r");
    EXPECT_TRUE(client->WaitFor("account DEMO.\r\n:"));
}

TEST_F(ServerTest, PinChallengeTakesOnlyTheRightAnswer)
{
    // Each pass calls Start again, replacing the server and client; Stop at the end of the pass
    // shuts the old server down first.
    for (int version : {1, 2}) {
        for (bool right : {true, false}) {
            SCOPED_TRACE(std::to_string(version) + (right ? " right" : " wrong"));
            d3sim::ServerOptions options;
            options.quorlVersion = version;
            options.quorlPhrase = "phrase";
            Start(options);
            ASSERT_TRUE(client->WaitFor("ENTER PIN>>"));
            const size_t prompt = client->received.find(" ENTER PIN>>");
            ASSERT_GE(prompt, 8u);
            // The challenge is the eight characters just before " ENTER PIN>>", which is why the
            // prompt must start at least 8 bytes in.
            const std::string challenge = client->received.substr(prompt - 8, 8);
            // For both versions a negative version 1 answer fails the pass before anything is
            // sent.
            ASSERT_EQ(QuorlV1Answer(challenge) >= 0, true) << challenge;
            std::string answer =
                version == 1 ? std::to_string(QuorlV1Answer(challenge)) : QuorlV2Answer(challenge, "phrase");
            // "-1" and 32 zeros serve as wrong answers in each version's form.
            if (!right)
                answer = version == 1 ? "-1" : std::string(32, '0');
            client->Send(answer + "\r\n");
            if (right) {
                EXPECT_TRUE(client->WaitFor("\r\n:"));
            } else {
                EXPECT_TRUE(client->WaitFor("Invalid PIN"));
                // A wrong PIN draws a message, and then the server closes the connection.
                EXPECT_TRUE(client->WaitClosed());
            }
            server->Stop();
        }
    }
}

TEST_F(ServerTest, CommandProgramAnswersCheckPacketsAndUploads)
{
    StartCommandProgram();
    size_t mark = client->received.size();
    // The program-name line followed by an empty line is the check; the program answers OK.
    client->Send("Scrivel.command\r\n\r\n");
    EXPECT_TRUE(client->WaitFor("OK\r\n", mark));

    mark = client->received.size();
    // A request frame opens with \x9F and closes with \x9B, its fields split by \x03, here
    // carrying request name R7, verb "ct " and its argument.
    client->Send("\x9FPickBasicRichEdit1\x03"
                 "11\x03R7\x03"
                 "ct \x03md HELLO\x03\x9B\r\n");
    ASSERT_TRUE(client->WaitFor("\x9B", mark));
    EXPECT_NE(client->received.find("\x03R7\x03\x03    HELLO\x03"
                                    "001 V\x03",
                                    mark),
              std::string::npos);

    struct Case
    {
        std::string header;
        char answer;
    };
    // Only header "3 5 1" is taken (\x06); changing the first, second or third number draws \x05.
    // For lines ab, form feed and cd, the first two numbers match the 3 lines and 5 characters.
    const Case cases[] = {{"3 5 1", '\x06'}, {"3 6 1", '\x05'}, {"2 5 1", '\x05'}, {"3 5 0", '\x05'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        mark = client->received.size();
        // Lines "ab", a form feed, and "cd" sent in two pieces.
        client->Send("\x9F"
                     "d3Tarnlink\x03"
                     "11\x03T1\x03upload\x03T1\x03\x03\x9B" +
                     c.header + "\r\nab\r\n\f\r\nc\x01\r\nd\r\n\x01.\x02\r\n");
        ASSERT_TRUE(client->WaitFor(std::string(1, c.answer), mark));
        // Each upload is answered with exactly one byte.
        EXPECT_EQ(client->received.size(), mark + 1);
    }
    // Only the accepted upload is stored; the form feed stays a line of its own and "c" and "d"
    // join into "cd".
    EXPECT_EQ(database.GetItem("DEMO", "BrackleEditordata", "T1"), (d3sim::ItemLines{"ab", "\f", "cd"}));

    // A line that fills its last piece is ended by an empty piece.
    mark = client->received.size();
    // Header 2 lines and 203 characters, that is 200 x's plus "end"; the \x01 continues the long
    // line, and the empty piece after it ends it.
    client->Send("\x9F"
                 "d3Tarnlink\x03"
                 "11\x03T2\x03upload\x03T2\x03\x03\x9B"
                 "2 203 0\r\n" +
                 std::string(200, 'x') + "\x01\r\n\r\nend\r\n\x01.\x02\r\n");
    ASSERT_TRUE(client->WaitFor("\x06", mark));
    EXPECT_EQ(database.GetItem("DEMO", "BrackleEditordata", "T2"),
              (d3sim::ItemLines{std::string(200, 'x'), "end"}));
}

TEST_F(ServerTest, EveryVerbAnswersOverTheSocket)
{
    StartCommandProgram();
    struct Case
    {
        std::string verb, arg1, arg2;
        std::string expected; // part of the frame after the request name
    };
    // Order matters: the copy into temp T1 comes before its compile and delete, and catalog before
    // decatalog.
    const Case cases[] = {
        {"copy", "BP HELLO (o", "(BrackleEditordata T1",
         "\x03T1\x03PRINT 'hi'\x03"
         "END\x9B"},
        {"copy", "BP HELLO (o", "(temp T1", "[805] 1 item(s) copied"},
        {"compile", "temp T1", "", "Successful compile"},
        {"compile", "BP HELLO (o", "", "Successful flash compile"},
        {"ct", "md HELLO", "", "004 BP HELLO"},
        {"catalog", "BP HELLO", "", "'HELLO' cataloged."},
        {"decatalog", "BP HELLO", "", "'HELLO' decataloged."},
        {"delete", "temp T1", "", "'T1' deleted."},
        {"list ", "BP with a0 = \"[H]\" (nshb", "",
         "\x03"
         "BP\x03\x03HELLO\x9B"},
    };
    // Names Q1, Q2 and so on differ per case, so a reply found after the mark answers this
    // request.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + " " + c.arg1);
        const std::string name = "Q" + std::to_string(++number);
        const size_t mark = client->received.size();
        client->Send("\x9FPickBasicRichEdit1\x03"
                     "11\x03" +
                     name + "\x03" + c.verb + "\x03" + c.arg1 + "\x03" + c.arg2 + "\x9B\r\n");
        ASSERT_TRUE(client->WaitFor("\x9B", mark));
        const std::string frame = client->received.substr(mark);
        EXPECT_NE(frame.find("\x03" + name + "\x03"), std::string::npos);
        EXPECT_NE(frame.find(c.expected), std::string::npos) << frame;
    }
}

TEST_F(ServerTest, FaultSwitchesWithholdOkAndRefuseUploads)
{
    d3sim::ServerOptions options;
    options.faults.noOk = true;
    options.faults.refuseUploads = true;
    StartCommandProgram(options);
    size_t mark = client->received.size();
    client->Send("Scrivel.command\r\n\r\n");
    // Only a 300 ms window: a withheld OK can be shown only by its absence.
    EXPECT_FALSE(client->WaitFor("OK", mark, 300));
    client->Send("\x9F"
                 "d3Tarnlink\x03"
                 "11\x03T1\x03upload\x03T1\x03\x03\x9B"
                 "1 1 0\r\nx\r\n\x01.\x02\r\n");
    EXPECT_TRUE(client->WaitFor("\x05", mark));
    // A refused upload leaves no item behind.
    EXPECT_FALSE(database.GetItem("DEMO", "BrackleEditordata", "T1"));
}

TEST_F(ServerTest, UploadPacesBatchesOfFifty)
{
    StartCommandProgram();
    const size_t mark = client->received.size();
    std::string lines;
    for (int i = 0; i < 120; ++i)
        lines += "x\r\n";
    // The header plus 49 item lines go first; \x04 must arrive without the rest, so pacing counts
    // the header among the first fifty lines.
    client->Send("\x9F"
                 "d3Tarnlink\x03"
                 "11\x03T2\x03upload\x03T2\x03\x03\x9B"
                 "120 120 0\r\n" +
                 lines.substr(0, 49 * 3));
    ASSERT_TRUE(client->WaitFor("\x04", mark));
    client->Send(lines.substr(49 * 3, 50 * 3));
    // Searching from mark + 1 skips the first \x04, so this wait needs a second one, after the
    // header and 99 item lines make 100.
    ASSERT_TRUE(client->WaitFor("\x04", mark + 1));
    client->Send(lines.substr(99 * 3) + "\x01.\x02\r\n");
    ASSERT_TRUE(client->WaitFor("\x06", mark));
    // The whole reply is two pace bytes and the final \x06, with nothing else.
    EXPECT_EQ(client->received.substr(mark), "\x04\x04\x06");
    EXPECT_EQ(database.GetItem("DEMO", "BrackleEditordata", "T2")->size(), 120u);
}

} // namespace

namespace {

// Hundreds of connections opened at once are all taken at once: none waits for the client's
// one-second retry of a connection the listener had no room to queue.
TEST_F(ServerTest, ABurstOfConnectionsIsTakenWithoutStalling)
{
    Start();
    // All 300 connects must finish within 800 ms, under the one-second retry, so any connection
    // left to retry misses the deadline.
    constexpr int kConnections = 300;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(server->Port()));
    std::vector<pollfd> sockets;
    for (int i = 0; i < kConnections; ++i) {
        // Non-blocking sockets let all 300 connects start before any is checked.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets.push_back({fd, POLLOUT, 0});
    }
    // One deadline is shared by all polls, so later sockets get only the time left, never less
    // than 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(800);
    int connected = 0;
    for (pollfd& socket : sockets) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&socket, 1, static_cast<int>(std::max<long>(0, left.count()))) == 1 &&
            (socket.revents & POLLOUT)) {
            // A socket can turn writable on a failed connect, so only an SO_ERROR of 0 counts.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            connected += error == 0;
        }
    }
    for (const pollfd& socket : sockets)
        ::close(socket.fd);
    EXPECT_EQ(connected, kConnections);
}

} // namespace
