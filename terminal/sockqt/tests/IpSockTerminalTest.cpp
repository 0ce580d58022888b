// A terminal window on a socket of a real socket control, both on the Qt event loop: keys and the
// window size reach the socket, and either side may go first.
#include "terminal/sock/IpSock.h"
#include "terminal/sockqt/IpSockQt.h"
#include "terminal/widget/IpTerminal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace {

class RecordingSocket : public TIpSocket
{
public:
    void Write(const void* data, size_t count, uint8_t flag) override
    {
        written.append(static_cast<const char*>(data), count);
        flags.push_back(flag);
    }
    std::string written;
    std::vector<uint8_t> flags;
};

// A control with one connected socket, number 7, on which the host agreed to window-size reports.
class OneSocketControl : public TIpSockControl
{
public:
    OneSocketControl() : TIpSockControl(MakeQtMessageWindow)
    {
        socket.SetStateFlags(kIpSocketConnected | kIpSocketNawsAgreed);
    }
    RecordingSocket socket;

protected:
    TIpSocket* FindSocket(int32_t number, bool mustExist) override
    {
        return number == 7 ? &socket : TIpSockControl::FindSocket(number, mustExist);
    }
};

void ProcessUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 200 && !done(); ++round)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(SockControlWithTerminal, KeysAndWindowSizeReachTheSocket)
{
    TIpSockUnit socketLibrary;
    OneSocketControl control;
    {
        TIpCustomTerminal terminal;
        terminal.resize(640, 400);
        terminal.show();
        terminal.setFocus();
        terminal.SetSockControl(&control);
        EXPECT_EQ(control.TerminalWindows(), std::vector<TIpSockTerminal*>{&terminal});
        terminal.PostSocketNotice(7, 1, 1); // the socket is open: the window takes it
        ProcessUntil([&] { return terminal.TerminalId() == 7; });
        ASSERT_EQ(terminal.TerminalId(), 7);
        EXPECT_EQ(control.GetMasterTerminal(7), &terminal);
        EXPECT_TRUE(terminal.IsMasterTerminal());

        QTest::keyClicks(&terminal, "ls");
        EXPECT_EQ(control.socket.written, "ls");

        control.socket.written.clear();
        terminal.SetColumns(132);
        ProcessUntil([&] { return !control.socket.written.empty(); });
        EXPECT_EQ(control.socket.written, std::string("\xFF\xFA\x1F\x00\x84\x00\x18\xFF\xF0", 9));
        EXPECT_EQ(control.socket.flags.back(), kIpWriteTelnetCommand | kIpWriteNoEscape);
    }
    // The window gave up its socket and its place in the control when it went.
    EXPECT_TRUE(control.TerminalWindows().empty());
    EXPECT_TRUE(control.socket.Listeners().empty());
    EXPECT_EQ(control.GetMasterTerminal(7), nullptr);
}

TEST(SockControlWithTerminal, AControlGoingFirstLeavesTheWindowWithout)
{
    TIpSockUnit socketLibrary;
    TIpCustomTerminal terminal;
    {
        OneSocketControl control;
        terminal.SetSockControl(&control);
        terminal.SetTerminalId(7);
        EXPECT_TRUE(terminal.IsMasterTerminal());
    }
    EXPECT_EQ(terminal.SockControl(), nullptr);
    EXPECT_EQ(terminal.TerminalId(), -1);
    EXPECT_FALSE(terminal.Active());
    terminal.SetColumns(100); // nothing to tell any more
    QTest::keyClicks(&terminal, "x");
}

} // namespace
