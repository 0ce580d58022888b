// A profile with auto-login actions and a PIN challenge logs into the D3 stand-in by itself, over
// loopback, through the real session.
#include <gtest/gtest.h>

#include "d3sim/Server.h"
#include "tarnlink/app/TarnSessionQt.h"
#include "tarnlink/core/SessionLogin.h"
#include "tests/support/SessionFakes.h"

#include <QTest>

namespace {

// The test runs once per Quorl version. Each pass builds its own database, server, directory and
// session, so nothing carries over between passes.
TEST(SessionLogin, LogsIntoTheStandInUnattended)
{
    for (int version : {1, 2}) {
        SCOPED_TRACE("Quorl version " + std::to_string(version));
        d3sim::Database database;
        database.PutItem("DEMO", "BP", "HELLO", {"      PRINT \"Hello\"", "      END"});
        d3sim::ServerOptions options;
        options.account = "DEMO";
        options.loginUser = "dev";
        options.loginPassword = "secret";
        // The server's version and phrase match the profile's Quorl string set below, which is the
        // version followed by the same phrase.
        options.quorlVersion = version;
        options.quorlPhrase = "open;sesame";
        d3sim::Server server(database, options);
        server.Start();

        TempDirectory dir;
        RecordingView view;
        TarnSessionQt qt(view, dir.Path());
        TarnSession& session = qt.Session();
        TSessionLogin login(session);
        TTarnSetting profile("Local", dir.Path());
        profile.SetHost("127.0.0.1");
        profile.SetPort(server.Port());
        // Connect method 1 enables the actions. The second test shows that method 0 queues none.
        profile.SetConnectMethod(1);
        profile.SetQuorl(std::to_string(version) + ";open;sesame");
        // Each line pairs a prompt with its reply, and "<13>" stands for CR. These two lines
        // become two pending actions.
        profile.SetActionsText("Login:=dev<13>\r\nPassword:=secret<13>\r\n");
        session.SetCurrentConnection(profile);

        session.GoStop();
        // GoStop sets the pending version before any data has been read, so the value can be
        // checked right away.
        EXPECT_EQ(login.State().PendingQuorlVersion(), version) << "armed before the connect";
        // The account greeting followed by the TCL prompt appears only once the PIN challenge and
        // both prompts have been answered.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.terminal.find("account DEMO.\r\n:") != std::string::npos; }, 5000))
            << view.terminal;
        EXPECT_EQ(view.terminal.find("Invalid PIN"), std::string::npos);
        EXPECT_EQ(view.terminal.find("Login incorrect"), std::string::npos);
        EXPECT_TRUE(login.State().PendingActions().empty());
        // A completed login uses up every action and resets the pending version to 0.
        EXPECT_EQ(login.State().PendingQuorlVersion(), 0);

        // The session is closed before the server stops, and the server is rebuilt on the next
        // pass.
        session.GoStop();
        server.Stop();
    }
}

TEST(SessionLogin, ConnectSendsTheOnConnectTextAndAReplyEndsTheLogin)
{
    for (bool autoLogin : {true, false}) {
        TempDirectory dir;
        FakePort port;
        FakeEnvironment env;
        RecordingView view;
        TarnSession session(port, env, view, dir.Path());
        TSessionLogin login(session);
        TTarnSetting profile("Prod", dir.Path());
        profile.SetHost("d3host");
        profile.SetOnConnect("hello\r");
        profile.SetConnectMethod(autoLogin ? 1 : 0);
        profile.SetActionsText("Login:=dev<13>\r\nPassword:=x<13>\r\n");
        session.SetCurrentConnection(profile);
        // Connecting completes inside GoStop, so OnConnected and the on-connect text happen before
        // GoStop returns.
        port.onConnect = [&] {
            port.connected = true;
            session.OnConnected();
        };
        session.GoStop();
        EXPECT_EQ(port.TakeWire(), "hello\r") << "the stored <13> goes out as CR";
        EXPECT_EQ(login.State().PendingActions().size(), autoLogin ? 2u : 0u);

        session.Receive("Login: ");
        EXPECT_EQ(port.TakeWire(), autoLogin ? "dev\r" : "");
        // The password prompt comes in the same chunk as the framed packet, right after it.
        // Auto-login would answer it with "x\r" if the packet did not end the login first.
        session.Receive("\x9F"
                        "x\x03"
                        "6.8\x9B"
                        "Password: ");
        EXPECT_EQ(port.TakeWire(), "") << "a framed reply ends the login";
        EXPECT_TRUE(login.State().PendingActions().empty());
    }
}

} // namespace
