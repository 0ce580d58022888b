// The Qt session against the D3 stand-in over loopback: connect, negotiate, start the command
// program, relay a command on the timer, stop; and a connect that fails.
#include <gtest/gtest.h>

#include "d3sim/Server.h"
#include "tarnlink/app/TarnSessionQt.h"
#include "tests/support/SessionFakes.h"

#include <QTcpServer>
#include <QTest>

namespace {

std::string CompilePacket()
{
    return "\x9F"
           "Scrivel\x03"
           "11\x03"
           "x\x03"
           "compile\x03"
           "BP HELLO\x03\x03\x9B";
}

TEST(TarnSessionQt, RelaysThroughTheStandIn)
{
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"      PRINT \"Hello\"", "      END"});
    d3sim::ServerOptions options;
    options.account = "DEMO";
    d3sim::Server server(database, options);
    server.Start();

    TempDirectory dir;
    RecordingView view;
    TarnSessionQt qt(view, dir.Path());
    qt.SetTickInterval(20);
    TarnSession& session = qt.Session();
    TTarnSetting profile("Local", dir.Path());
    profile.SetHost("127.0.0.1");
    profile.SetPort(server.Port());
    session.SetCurrentConnection(profile);

    session.GoStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.status[2] == "Connected."; }, 5000));
    EXPECT_EQ(view.caption, "&Stop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.terminal.find(':') != std::string::npos; }, 5000));
    for (char c : std::string("scrivel.command\r"))
        session.SendChar(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.CommandProgramRunning(); }, 5000));
    // The stand-in records the type once the block that brought it is handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.LastTerminalType() == "VT100"; }, 2000));

    std::filesystem::create_directories(dir.Path() + "Local");
    WriteWhole(dir.Path() + "Local/R1.cmd", CompilePacket());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir.Path() + "Local/R1.resp"); }, 5000));
    EXPECT_NE(ReadWhole(dir.Path() + "Local/R1.resp").find("uccessful"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Local/R1.cmd"));

    // The check waits for nothing: its "OK" comes in through the event loop and the scan goes on.
    profile.SetScrivelCheck(true);
    session.SetCurrentConnection(profile);
    WriteWhole(dir.Path() + "Local/R2.cmd", CompilePacket());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir.Path() + "Local/R2.resp"); }, 8000));
    EXPECT_NE(ReadWhole(dir.Path() + "Local/R2.resp").find("uccessful"), std::string::npos);
    EXPECT_EQ(view.status[1], "Checking connection...");

    session.GoStop();
    EXPECT_EQ(view.status[2], "NOT connected.");
    EXPECT_EQ(view.caption, "&Go");
    EXPECT_FALSE(session.CommandProgramRunning());

    // Connected again; the server logging off closes the session from its side.
    session.GoStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.status[2] == "Connected."; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.terminal.rfind(':') > view.terminal.rfind("Disconnected."); }, 5000));
    for (char c : std::string("off\r"))
        session.SendChar(c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.status[2] == "NOT connected."; }, 5000));
    EXPECT_EQ(view.caption, "&Go");
    EXPECT_FALSE(session.Connected());
    server.Stop();
}

TEST(TarnSessionQt, FailedConnectIsReportedAndLeavesGo)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();

    TempDirectory dir;
    RecordingView view;
    TarnSessionQt qt(view, dir.Path());
    TTarnSetting profile("Local", dir.Path());
    profile.SetHost("127.0.0.1");
    profile.SetPort(port);
    qt.Session().SetCurrentConnection(profile);
    qt.Session().GoStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.messages.empty(); }, 5000));
    EXPECT_EQ(view.messages[0].substr(0, 7), "error: ");
    EXPECT_NE(view.caption, "&Stop");
    EXPECT_FALSE(qt.Session().Connected());
}

// However much a server sends at once, the session takes it in pieces of at most kReadPieceBytes, each
// handled before the next is read.
TEST(TarnSessionQt, AFloodIsReadInBoundedPieces)
{
    class PieceView : public RecordingView
    {
    public:
        size_t total = 0;
        size_t largest = 0;
        void WriteTerminal(std::string_view text) override
        {
            total += text.size();
            largest = std::max(largest, text.size());
        }
    };
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    TempDirectory dir;
    PieceView view;
    TarnSessionQt qt(view, dir.Path());
    TTarnSetting profile("Local", dir.Path());
    profile.SetHost("127.0.0.1");
    profile.SetPort(server.serverPort());
    qt.Session().SetCurrentConnection(profile);
    qt.Session().GoStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qt.Session().Connected(); }, 5000));
    constexpr size_t kFlood = 4u << 20;
    peer->write(QByteArray(kFlood, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.total >= kFlood; }, 20000)) << view.total;
    EXPECT_LE(view.largest, static_cast<size_t>(TarnSessionQt::kReadPieceBytes));
}

} // namespace
