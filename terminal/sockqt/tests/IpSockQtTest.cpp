/*
 * Tests that a control made with MakeQtMessageWindow does its work on the Qt event loop. The cases
 * are text delivered from another thread, idle ticks, a host lookup, and messages still queued
 * when the control is destroyed. Nothing is delivered until the loop processes events, so
 * SpinUntil pumps the loop.
 */
#include "terminal/sockqt/IpSockQt.h"
#include "terminal/sock/IpSock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, qint64 milliseconds = 10000)
{
    // done is checked once more at the end, so a condition met during the last pump still counts.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class CountingControl : public TIpSockControl
{
public:
    CountingControl() : TIpSockControl(MakeQtMessageWindow) {}
    std::atomic<int> ticks{0};
    Qt::HANDLE tickThread = nullptr;

protected:
    // Records the calling thread, so the test can compare it with the thread that runs the event
    // loop.
    void IdleTick(uint32_t) override
    {
        tickThread = QThread::currentThreadId();
        ++ticks;
    }
};

TEST(QtMessageWindow, PostedMessagesAndTicksRunOnTheEventLoopThread)
{
    TIpSockUnit socketLibrary;
    CountingControl control;
    std::vector<std::string> texts;
    Qt::HANDLE textThread = nullptr;
    control.OnSocketText = [&](TIpSockControl&, int32_t socket, const std::string& text) {
        textThread = QThread::currentThreadId();
        texts.push_back(std::to_string(socket) + ":" + text);
    };
    // The worker only posts and is joined at once, so delivery must wait for the loop on this
    // thread.
    std::thread([&] { control.DeliverSocketText(4, "from a worker"); }).join();
    EXPECT_TRUE(texts.empty()); // nothing runs until the loop does
    control.SetTimerInterval(10);
    ASSERT_TRUE(SpinUntil([&] { return !texts.empty() && control.ticks >= 2; }));
    EXPECT_EQ(texts, std::vector<std::string>{"4:from a worker"});
    EXPECT_EQ(textThread, QThread::currentThreadId());
    EXPECT_EQ(control.tickThread, QThread::currentThreadId());

    // An interval of 0 stops the ticks, and 100 ms of pumping confirms the count stays put.
    control.SetTimerInterval(0);
    int ticks = control.ticks;
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(control.ticks, ticks);
}

TEST(QtMessageWindow, ALoopbackLookupCompletesOnTheEventLoop)
{
    TIpSockUnit socketLibrary;
    TIpSockControl control(MakeQtMessageWindow);
    // With ticks off, only the lookup's messages reach the control.
    control.SetTimerInterval(0);
    std::string found;
    control.OnHostAddress = [&](TIpSockControl&, uint32_t, uint32_t address) {
        found = TIpSockControl::AddressText(address);
    };
    control.AsyncGetHostByName("localhost");
    ASSERT_TRUE(SpinUntil([&] { return !found.empty(); }));
    EXPECT_EQ(found, "127.0.0.1");
    EXPECT_EQ(control.PendingLookupCount(), 0u);
}

TEST(QtMessageWindow, MessagesStillQueuedWhenTheControlGoesAreDropped)
{
    TIpSockUnit socketLibrary;
    int delivered = 0;
    {
        TIpSockControl control(MakeQtMessageWindow);
        control.OnSocketText = [&](TIpSockControl&, int32_t, const std::string&) { ++delivered; };
        control.DeliverSocketText(1, std::string(1000, 'x'));
        // The control is destroyed before the loop runs, so both queued messages are dropped
        // without reaching the handler.
        control.NotifyWindowSize(1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

} // namespace
