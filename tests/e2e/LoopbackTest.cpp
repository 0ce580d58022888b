// The relay's session against the D3 stand-in over loopback, without Qt.
#include "d3sim/Server.h"
#include "protocol/RelayProtocol.h"
#include "scrivel/client/D3CommandClient.h"
#include "scrivel/client/tests/ClientTestSupport.h"
#include "tests/support/LoopbackRelay.h"
#include "tests/support/TempDirectory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

TEST(Loopback, NegotiatesAsTheServerExpectsAndStartsTheCommandProgram)
{
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"      END"});
    d3sim::ServerOptions options;
    options.account = "DEMO";
    d3sim::Server server(database, options);
    server.Start();
    TempDirectory dir;
    LoopbackRelay relay(server.Port(), dir.Path());
    relay.StartCommandProgram();

    // The stand-in offers echo and suppress-go-ahead and asks for the terminal type.
    using namespace std::string_literals;
    const std::string answers = "\xFF\xFD\x01"          // DO ECHO
                                "\xFF\xFE\x03"          // DONT SUPPRESS-GO-AHEAD
                                "\xFF\xFB\x18"          // WILL TERMINAL-TYPE
                                "\xFF\xFA\x18\x00VT100" // IS VT100
                                "\xFF\xF0"s;
    EXPECT_EQ(relay.SentBytes().substr(0, answers.size()), answers);
    EXPECT_EQ(relay.SentBytes().substr(answers.size()), "scrivel.command\r") << "Enter as CR alone";
    // The stand-in records the type once the block that brought it is handled.
    EXPECT_TRUE(relay.PumpUntil([&] { return server.LastTerminalType() == "VT100"; }, 2000));
    EXPECT_TRUE(relay.Session().CommandProgramRunning());
    server.Stop();
}

// A server on 127.0.0.1 that the test plays by hand: one connection, read and closed when told.
class HandServer
{
public:
    HandServer()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~HandServer()
    {
        Close();
        ::close(listener_);
    }
    HandServer(const HandServer&) = delete;
    HandServer& operator=(const HandServer&) = delete;

    int Port() const { return port_; }
    // The connection the relay made (it is in the backlog once the relay's connect returned).
    void Accept() { connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
    void Send(const std::string& bytes) { ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What has arrived, without waiting.
    std::string Received()
    {
        char buffer[4096];
        pollfd waiting{connection_, POLLIN, 0};
        while (::poll(&waiting, 1, 0) > 0) {
            const ssize_t got = ::recv(connection_, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received_.append(buffer, static_cast<size_t>(got));
        }
        return received_;
    }
    void Close()
    {
        if (connection_ >= 0)
            ::close(connection_);
        connection_ = -1;
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::string received_;
};

// A request the editor waits for is answered as soon as the server closes the connection, long
// before the editor's own time-out of 30 s.
TEST(Loopback, AWaitingRequestIsAnsweredAsSoonAsTheServerCloses)
{
    using Clock = std::chrono::steady_clock;
    HandServer server;
    TempDirectory dir;
    LoopbackRelay relay(server.Port(), dir.Path());
    server.Accept();
    server.Send(relay::BuildFramedReply({std::string(relay::kKindNoResponse), "", {"started"}}));
    ASSERT_TRUE(relay.PumpUntil([&] { return relay.Session().CommandProgramRunning(); }, 5000));
    std::filesystem::create_directories(relay.CommandDirectory());

    FakeDocument document; // a bare request never touches it
    D3CommandClient client(document);
    client.setD3CommandPath(relay.CommandDirectory());
    std::string reply;
    std::atomic<bool> answered{false};
    std::thread editor([&] {
        try {
            reply = client.SendExecute("compile", "BP HELLO", "", 30000);
        } catch (const std::exception& e) {
            reply = std::string("error: ") + e.what();
        }
        answered = true;
    });
    // The relay passes the request on; the server reads it and closes without an answer.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (server.Received().find(relay::kFrameEnd) == std::string::npos && Clock::now() < deadline)
        relay.Step(20);
    ASSERT_NE(server.Received().find("compile\x03"
                                     "BP HELLO"),
              std::string::npos);
    const auto closed = Clock::now();
    server.Close();
    EXPECT_TRUE(relay.PumpUntil([&] { return !relay.Session().Connected(); }, 5000));
    while (!answered && Clock::now() < closed + std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto waited = Clock::now() - closed;
    editor.join();
    EXPECT_EQ(reply, "[201] ERROR: 127.0.0.1 not connected.\r\n");
    EXPECT_LT(waited, std::chrono::seconds(2)) << "the editor polls every 200 ms";
}

} // namespace
