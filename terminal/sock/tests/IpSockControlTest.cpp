/*
 * Tests TIpSockControl by driving it through a queued message window. Messages posted by the
 * control or by a test wait in QueueWindow until Pump hands them to WindowProc, so each test
 * decides when completions arrive. The SockControl fixture injects a movable tick, a fixed date, a
 * look-up runner that only stores jobs and a resolver that returns a canned answer; FinishLookups
 * runs the stored jobs and then pumps. TestControl supplies sockets through FindSocket and
 * ReleaseSocket overrides and records handler calls in one shared list, so their order is visible.
 * LoopbackLookups instead resolves for real on its own threads.
 */
#include "terminal/sock/IpSockControl.h"
#include "terminal/sock/IpSock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Messages wait here until the test pumps them, as on a message loop.
class QueueWindow : public TIpMessageWindow
{
public:
    // Pump calls back into this control, so the reference must stay valid for as long as messages
    // are pumped.
    explicit QueueWindow(TIpSockControl& control) : control_(control) {}
    // Look-up threads in LoopbackLookups post here too, hence the mutex; the notify wakes a
    // WaitForMessage that is blocked on the condition variable.
    void PostMessage(TIpMessage message) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(std::move(message));
        posted_.notify_all();
    }
    // With refuseTimer set, the control sees a failed timer request; the timer test expects
    // EOutOfResources for it.
    bool SetTimer(uint32_t intervalMs) override
    {
        if (refuseTimer)
            return false;
        timerInterval = intervalMs;
        return true;
    }
    // Resetting timerInterval to 0 lets tests check that the control stopped its timer.
    void KillTimer() override { timerInterval = 0; }

    // Delivers what is queued; returns how many.
    int Pump()
    {
        // Each message is taken off the queue under the lock but delivered after the lock is
        // released. WindowProc may therefore post more messages without deadlocking on the
        // non-recursive mutex, and those are delivered in the same loop, which ends only when the
        // queue is empty.
        int delivered = 0;
        for (;;) {
            TIpMessage message;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (queue_.empty())
                    return delivered;
                message = std::move(queue_.front());
                queue_.pop_front();
            }
            control_.WindowProc(message);
            ++delivered;
        }
    }
    bool WaitForMessage()
    {
        // Waits at most 20 seconds. The predicate returns at once if something is already queued
        // and ignores spurious wake-ups; the result is false only on timeout.
        std::unique_lock<std::mutex> lock(mutex_);
        return posted_.wait_for(lock, std::chrono::seconds(20), [this] { return !queue_.empty(); });
    }
    size_t Queued()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return queue_.size();
    }

    // The interval of the last accepted SetTimer call, or 0 after KillTimer.
    uint32_t timerInterval = 0;
    bool refuseTimer = false;

private:
    TIpSockControl& control_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<TIpMessage> queue_;
};

// A maker for the control's constructor that also tells the test which window it made.
TIpMessageWindowMaker MakeQueueWindow(QueueWindow*& made)
{
    // Captures `made` by reference, so the pointer must outlive the control's constructor call
    // that runs this maker; the fixture's window member is filled in during that construction.
    return [&made](TIpSockControl& owner) {
        auto window = std::make_unique<QueueWindow>(owner);
        made = window.get();
        return std::unique_ptr<TIpMessageWindow>(std::move(window));
    };
}

class TestTerminal : public TIpSockTerminal
{
public:
    // Columns, then rows, each as two bytes, high byte first: 80 gives 0x00 0x50 and 511 gives
    // 0x01 0xFF.
    void AppendWindowSize(std::string& bytes) const override
    {
        for (int32_t value : {columns, rows}) {
            bytes += static_cast<char>(value / 256);
            bytes += static_cast<char>(value % 256);
        }
    }
    void PostSocketNotice(int32_t, int32_t, int32_t) override {}
    void PostSocketData(std::string) override {}
    // Counts removals and runs onRemoved, so a test can detach and unregister from inside the
    // control's removal call.
    void SockControlRemoved() override
    {
        ++removedCalls;
        if (onRemoved)
            onRemoved();
    }

    int32_t columns = 80;
    int32_t rows = 24;
    int removedCalls = 0;
    std::function<void()> onRemoved;
};

struct Written
{
    std::string bytes;
    uint8_t flag;
};

// Writes are kept per socket together with their flag; the other handlers append their names to
// the control's shared calls list.
class TestSocket : public TIpSocket
{
public:
    // calls_ belongs to the TestControl that owns this socket through its map.
    explicit TestSocket(std::vector<std::string>& calls) : calls_(calls) {}
    void Write(const void* data, size_t count, uint8_t flag) override
    {
        written.push_back({std::string(static_cast<const char*>(data), count), flag});
    }
    void Close() override { calls_.push_back("close"); }
    void HandleConnect() override { calls_.push_back("connect"); }
    void HandleOutOfBand() override { calls_.push_back("oob"); }
    // readFailure lets a test throw from inside the read handler, as if reading failed.
    void HandleRead() override
    {
        calls_.push_back("read");
        if (readFailure)
            readFailure();
    }
    void HandleWrite() override { calls_.push_back("write"); }

    std::vector<Written> written;
    std::function<void()> readFailure;

private:
    std::vector<std::string>& calls_;
};

// A control with sockets, as a descendant supplies them.
class TestControl : public TIpSockControl
{
public:
    using TIpSockControl::FindSocket;
    using TIpSockControl::TIpSockControl;

    TestSocket& AddSocket(int32_t number)
    {
        // operator[] creates or replaces the entry, so adding a number twice destroys the earlier
        // TestSocket and invalidates references to it; the window-size test relies on this to get
        // a fresh socket 2 per case.
        auto& socket = sockets[number];
        socket = std::make_unique<TestSocket>(calls);
        return *socket;
    }
    // SetSocketKind is refused while this returns true.
    bool IsActive() const override { return active; }

    std::map<int32_t, std::unique_ptr<TestSocket>> sockets;
    std::vector<std::string> calls;
    std::vector<uint32_t> idleTicks;
    std::function<void()> idleFailure;
    bool active = false;

protected:
    // Known numbers come from the map; unknown ones go to the base FindSocket, which decides what
    // a missing socket means. The tests expect EIpNoSocketError from WriteText and DoStatus and
    // silence from notifications.
    TIpSocket* FindSocket(int32_t socket, bool mustExist) override
    {
        auto found = sockets.find(socket);
        if (found != sockets.end())
            return found->second.get();
        return TIpSockControl::FindSocket(socket, mustExist);
    }
    void ReleaseSocket(int32_t socket) override
    {
        // Records the release before erasing, so tests can check that a close or a release message
        // reached it.
        calls.push_back("release " + std::to_string(socket));
        sockets.erase(socket);
    }
    void IdleTick(uint32_t elapsed) override
    {
        // Stores the elapsed time the control computed; idleFailure lets a test throw from the
        // tick.
        idleTicks.push_back(elapsed);
        if (idleFailure)
            idleFailure();
    }
};

uint32_t Address(const char* dotted)
{
    // The result of inet_pton is not checked; for the dotted literals used here s_addr holds the
    // address in network byte order.
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

class SockControl : public ::testing::Test
{
protected:
    SockControl()
    {
        // All options must be set before the control is made, because they go to its constructor.
        // ticks reads the fixture's tick by reference, so a test can move time. The fixed date
        // makes event log lines predictable. runLookup only stores each job, so look-ups stay
        // pending until FinishLookups. resolve records the query and returns `answer` as it is
        // when the job runs.
        options.ticks = [this] { return tick; };
        options.now = [] { return TIpDateTime{2026, 12, 12, 17, 0, 0, 0}; };
        options.runLookup = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        options.resolve = [this](const TIpLookupQuery& query) {
            queries.push_back(query);
            return answer;
        };
        control = std::make_unique<TestControl>(MakeQueueWindow(window), options);
        control->OnApplicationException = [this](const std::exception& error) {
            applicationErrors.push_back(error.what());
        };
        control->OnSocketError = [this](TIpSockControl&, int32_t socket, int32_t code,
                                        const std::string& text) {
            events.push_back("socket error " + std::to_string(socket) + " " + std::to_string(code) + " " +
                             text);
        };
        control->OnLookupError = [this](TIpSockControl&, int32_t handle, int32_t code,
                                        const std::string& text) {
            events.push_back("lookup error " + std::to_string(handle) + " " + std::to_string(code) + " " +
                             text);
        };
    }

    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        // Posting and pumping at once means the message is fully handled before Post returns.
        window->PostMessage(TIpMessage{message, wParam, lParam, {}, 0});
        window->Pump();
    }
    // Runs the look-up jobs that were started, then delivers their completions.
    void FinishLookups()
    {
        // Jobs run on the test thread; their completions are posted to the window and delivered
        // only by the pump that follows.
        for (auto& job : jobs)
            job();
        jobs.clear();
        window->Pump();
    }

    TIpSockUnit socketLibrary;
    // The control reads this value when it is created, so the first timer message measures elapsed
    // time from 1000.
    uint32_t tick = 1000;
    TIpSockControl::Options options;
    std::vector<std::function<void()>> jobs;
    std::vector<TIpLookupQuery> queries;
    TIpLookupResult answer;
    QueueWindow* window = nullptr;
    std::unique_ptr<TestControl> control;
    std::vector<std::string> events;
    std::vector<std::string> applicationErrors;
};

TEST_F(SockControl, StartsWithItsDefaults)
{
    // The control asks its window for a 500 ms timer while it is being constructed.
    EXPECT_EQ(window->timerInterval, 500u);
    EXPECT_EQ(control->TimerInterval(), 500u);
    EXPECT_EQ(control->DebugLog().FileName(), "debug.log");
    EXPECT_EQ(control->DebugLog().BufferSize(), 65536u);
    EXPECT_FALSE(control->DebugLog().Enabled());
    EXPECT_EQ(control->EventLog().FileName(), "event.log");
    EXPECT_EQ(control->EventLog().DateTimeFormat(), "yyyy.mm.dd hh:nn:ss");
    EXPECT_EQ(control->DataInits().ReceiveBufferSize, 4096);
    EXPECT_EQ(control->DataInits().LineTerminator, TIpLineTerminator::ltCRLF);
    EXPECT_EQ(control->DataInits().LogOptions,
              (TIpLogOptionSet{TIpLogOptions::loHighData, TIpLogOptions::loTelnet}));
    EXPECT_EQ(control->DefaultAddress().family, 2);
    EXPECT_EQ(control->ProtocolName(), "tcp");
    EXPECT_TRUE(control->StatusEvents.Contains(2));
    EXPECT_FALSE(control->StatusEvents.Contains(3));
    EXPECT_EQ(control->Version(), "v1.15");
}

TEST_F(SockControl, LookupCompletionsRaiseTheirEvents)
{
    control->OnHostAddress = [this](TIpSockControl&, uint32_t handle, uint32_t address) {
        events.push_back("address " + std::to_string(handle) + " " + TIpSockControl::AddressText(address));
    };
    control->OnHostName = [this](TIpSockControl&, uint32_t handle, const std::string& name) {
        events.push_back("host " + std::to_string(handle) + " " + name);
    };
    control->OnServicePort = [this](TIpSockControl&, uint32_t handle, uint16_t port) {
        events.push_back("port " + std::to_string(handle) + " " + std::to_string(port));
    };
    control->OnServiceName = [this](TIpSockControl&, uint32_t handle, const std::string& name) {
        events.push_back("service " + std::to_string(handle) + " " + name);
    };
    answer.host = {"gateway", {Address("10.1.2.3"), Address("10.1.2.4")}};
    answer.port = htons(23);
    answer.serviceName = "telnet";
    EXPECT_EQ(control->AsyncGetHostByName("gateway"), 1u);
    EXPECT_EQ(control->AsyncGetHostByAddr(Address("10.1.2.3")), 2u);
    // Kind 1 makes service look-ups ask for "udp", as queries[2] shows. Handles count up from 1 in
    // the order of the requests.
    control->SetSocketKind(1);
    EXPECT_EQ(control->AsyncGetServByName("telnet"), 3u);
    EXPECT_EQ(control->AsyncGetServByPort(htons(23)), 4u);
    EXPECT_EQ(control->PendingLookupCount(), 4u);
    FinishLookups();
    EXPECT_EQ(queries[0].name, "gateway");
    EXPECT_EQ(events, (std::vector<std::string>{"address 1 10.1.2.3", "host 2 gateway", "port 3 23",
                                                "service 4 telnet"}));
    EXPECT_EQ(queries[2].protocol, "udp");
    EXPECT_EQ(control->PendingLookupCount(), 0u);

    events.clear();
    // Handle 4 has already completed and 99 was never issued, so neither completion, not even one
    // carrying error 11001 in the high word of lParam, raises an event.
    Post(kIpMsgLookupDone, 4, 0); // already handled: nothing happens
    Post(kIpMsgLookupDone, 99, 11001 << 16);
    EXPECT_TRUE(events.empty());
}

TEST_F(SockControl, FailedLookupsRaiseLookupErrorWithTheSocketLibraryText)
{
    // The resolver's error code reaches OnLookupError with the socket library's text and the name
    // of the API that made the request.
    answer.error = 11001;
    control->AsyncGetHostByName("nowhere");
    FinishLookups();
    answer.error = 11004;
    control->AsyncGetServByPort(htons(7777));
    FinishLookups();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "lookup error 1 11001 WinSock Error (11001): Host not found, on API "
                          "'WsaAsyncGetHostByName'",
                          "lookup error 2 11004 WinSock Error (11004): Valid name, no data record "
                          "of requested type, on API 'WsaAsyncGetServByPort'"}));
}

// A host result without addresses has no first address either.
TEST_F(SockControl, AHostResultWithoutAddressesIsAnIndexErrorNotAnAddress)
{
    // Address(i) throws past the last address. The default answer has none, so the completion's
    // error goes to OnApplicationException and OnHostAddress is not called.
    EXPECT_THROW(TIpHostEntry{}.Address(0), EIpIndexError);
    TIpHostEntry one{"one", {Address("10.0.0.1")}};
    EXPECT_EQ(one.Address(0), Address("10.0.0.1"));
    EXPECT_THROW(one.Address(1), EIpIndexError);

    bool raised = false;
    control->OnHostAddress = [&](TIpSockControl&, uint32_t, uint32_t) { raised = true; };
    control->AsyncGetHostByName("empty");
    FinishLookups();
    EXPECT_FALSE(raised);
    EXPECT_EQ(applicationErrors, std::vector<std::string>{"Index out of range"});
}

TEST_F(SockControl, SocketNotificationsReachTheSocketObject)
{
    control->AddSocket(4);
    // kFdAccept and the unknown event 64 call no handler, and the expected calls show that.
    for (int32_t event : {kFdRead, kFdWrite, kFdOob, kFdAccept, kFdConnect, 64})
        Post(kIpMsgSocketNotify, 4, event);
    // An unknown socket number is ignored without an error event.
    Post(kIpMsgSocketNotify, 5, kFdRead); // no such socket
    EXPECT_EQ(control->calls, (std::vector<std::string>{"read", "write", "oob", "connect"}));
    // kFdClose releases the socket, which removes it from the map.
    Post(kIpMsgSocketNotify, 4, kFdClose);
    EXPECT_EQ(control->calls.back(), "release 4");
    EXPECT_EQ(control->sockets.count(4), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(SockControl, SocketNotificationErrorsGoToOnSocketError)
{
    control->AddSocket(4);
    // The high 16 bits of lParam carry the error and the low bits the event. With an error, the
    // read handler is not called; the error goes to OnSocketError with the event named as the API.
    Post(kIpMsgSocketNotify, 4, 10054 << 16 | kFdRead);
    Post(kIpMsgSocketNotify, 4, 10053 << 16 | kFdClose);
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "socket error 4 10054 WinSock Error (10054): Connection reset by peer, on API 'Fd_Read'",
                  "socket error 4 10053 WinSock Error (10053): Software caused connection abort, on API "
                  "'Fd_Close'"}));
    // The close is still handled after the error.
    EXPECT_EQ(control->calls, (std::vector<std::string>{"close", "release 4"}));
}

TEST_F(SockControl, ExceptionsInSocketHandlersNeverLeaveTheWindow)
{
    TestSocket& socket = control->AddSocket(4);
    // An EIpWinSockError thrown by a handler goes to OnSocketError with the socket number; any
    // other exception goes to OnApplicationException. Neither leaves Post.
    socket.readFailure = [] { throw EIpWinSockError(10035, "recv"); };
    Post(kIpMsgSocketNotify, 4, kFdRead);
    socket.readFailure = [] { throw std::runtime_error("broken reader"); };
    Post(kIpMsgSocketNotify, 4, kFdRead);
    EXPECT_EQ(events,
              std::vector<std::string>{
                  "socket error 4 10035 WinSock Error (10035): Resource temporarily unavailable, on API "
                  "'recv'"});
    EXPECT_EQ(applicationErrors, std::vector<std::string>{"broken reader"});
}

TEST_F(SockControl, ReleaseAndTextMessages)
{
    control->AddSocket(6);
    Post(kIpMsgReleaseSocket, 6, 0);
    EXPECT_EQ(control->calls, std::vector<std::string>{"release 6"});

    std::vector<std::string> texts;
    control->OnSocketText = [&](TIpSockControl&, int32_t socket, const std::string& text) {
        texts.push_back(std::to_string(socket) + ":" + text);
    };
    // The explicit length keeps the embedded NUL, so the text is 7 bytes. Without DirectDelivery
    // it is queued, and the callback does not run until the pump.
    control->DeliverSocketText(3, std::string("later\0!", 7));
    EXPECT_TRUE(texts.empty());
    control->DirectDelivery = true;
    // With DirectDelivery the text is delivered at once, so "now" arrives before the earlier
    // queued text, which the pump then delivers as "3:" plus its 7 bytes.
    control->DeliverSocketText(3, "now");
    window->Pump();
    EXPECT_EQ(texts, (std::vector<std::string>{"3:now", std::string("3:later\0!", 9)}));
}

TEST_F(SockControl, WindowSizeGoesToTheHostAsNaws)
{
    // The expected bytes are IAC SB NAWS (FF FA 1F), the four size bytes and IAC SE (FF F0). In
    // the 255x511 case each 0xFF size byte is doubled, giving 00 FF FF 01 FF FF. Nothing is sent
    // unless the socket is connected, NAWS is agreed and the terminal is the socket's master.
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool master;
        int32_t columns, rows;
        std::string bytes;
    } cases[] = {
        {"80x24", kIpSocketConnected | kIpSocketNawsAgreed, true, 80, 24,
         std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9)},
        {"255 doubled", kIpSocketConnected | kIpSocketNawsAgreed, true, 255, 511,
         std::string("\xFF\xFA\x1F\x00\xFF\xFF\x01\xFF\xFF\xFF\xF0", 11)},
        {"not agreed", kIpSocketConnected, true, 80, 24, ""},
        {"not connected", kIpSocketNawsAgreed, true, 80, 24, ""},
        {"no master", kIpSocketConnected | kIpSocketNawsAgreed, false, 80, 24, ""},
    };
    for (const Case& c : cases) {
        TestSocket& socket = control->AddSocket(2);
        TestTerminal terminal;
        terminal.columns = c.columns;
        terminal.rows = c.rows;
        socket.SetStateFlags(c.flags);
        ASSERT_TRUE(control->AttachTerminalWindow(2, &terminal));
        if (c.master)
            control->SetMasterTerminal(2, &terminal);
        // The write is checked only after pumping, so the size may be sent through a posted
        // message; socket 3 has no entry and must cause no write and no error.
        control->NotifyWindowSize(2);
        control->NotifyWindowSize(3); // no such socket: nothing
        window->Pump();
        if (c.bytes.empty()) {
            EXPECT_TRUE(socket.written.empty()) << c.name;
        } else {
            ASSERT_EQ(socket.written.size(), 1u) << c.name;
            EXPECT_EQ(socket.written[0].bytes, c.bytes) << c.name;
            EXPECT_EQ(socket.written[0].flag, kIpWriteTelnetCommand | kIpWriteNoEscape) << c.name;
        }
    }
    EXPECT_TRUE(applicationErrors.empty());
}

TEST_F(SockControl, TerminalsAttachDetachAndWrite)
{
    TestTerminal first, second;
    // Registration returns the terminal's index; after the first is unregistered, only the second
    // remains listed.
    EXPECT_EQ(control->RegisterTerminal(&first), 0);
    EXPECT_EQ(control->RegisterTerminal(&second), 1);
    control->UnregisterTerminal(&first);
    EXPECT_EQ(control->TerminalWindows(), std::vector<TIpSockTerminal*>{&second});

    // With no socket 9, attaching fails, there is no master, setting a master and detaching do
    // nothing, and WriteText throws.
    EXPECT_FALSE(control->AttachTerminalWindow(9, &first));
    EXPECT_EQ(control->GetMasterTerminal(9), nullptr);
    control->SetMasterTerminal(9, &first); // no socket: nothing
    control->DetachTerminalWindow(9, &first);
    EXPECT_THROW(control->WriteText(9, "x", 0), EIpNoSocketError);

    TestSocket& socket = control->AddSocket(9);
    EXPECT_TRUE(control->AttachTerminalWindow(9, &first));
    EXPECT_TRUE(control->AttachTerminalWindow(9, &second));
    // Attaching the same terminal again does not add it a second time.
    EXPECT_TRUE(control->AttachTerminalWindow(9, &first));
    EXPECT_EQ(socket.Listeners(), (std::vector<TIpSockTerminal*>{&first, &second}));
    control->SetMasterTerminal(9, &second);
    EXPECT_EQ(control->GetMasterTerminal(9), &second);
    control->DetachTerminalWindow(9, &second);
    EXPECT_EQ(socket.Listeners(), std::vector<TIpSockTerminal*>{&first});

    control->WriteBuffer(9, "k", 1, 0);
    control->WriteText(9, "typed", kIpWriteNoEscape);
    ASSERT_EQ(socket.written.size(), 2u);
    EXPECT_EQ(socket.written[0].bytes, "k");
    EXPECT_EQ(socket.written[1].bytes, "typed");
    EXPECT_EQ(socket.written[1].flag, kIpWriteNoEscape);
    control->UnregisterTerminal(&second);
}

TEST_F(SockControl, TimerTicksCarryTheElapsedTime)
{
    tick = 1500;
    // With the tick at 1500 and the starting tick at 1000, the first IdleTick gets 500.
    Post(kIpMsgTimer, 1, 0);
    tick = 3;                       // the tick count wrapped
    // Setting the interval it already has keeps the last tick. After the wrap, elapsed is 3 - 1500
    // modulo 2^32, which is 4294965799.
    control->SetTimerInterval(500); // unchanged: keeps the last tick
    Post(kIpMsgTimer, 1, 0);
    EXPECT_EQ(control->idleTicks, (std::vector<uint32_t>{500, 4294965799u}));

    // An interval of 0 kills the window timer.
    control->SetTimerInterval(0);
    EXPECT_EQ(window->timerInterval, 0u);
    control->SetTimerInterval(250);
    EXPECT_EQ(window->timerInterval, 250u);

    // When the window refuses a timer, the control throws EOutOfResources and reports an interval
    // of 0 afterwards.
    window->refuseTimer = true;
    try {
        control->SetTimerInterval(100);
        FAIL() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_STREQ(error.what(), "Not enough system timers available");
    }
    EXPECT_EQ(control->TimerInterval(), 0u);
}

TEST_F(SockControl, AFailingTickStopsTheTimer)
{
    // An exception from IdleTick goes to OnApplicationException and stops the timer, both in the
    // control and in the window.
    control->idleFailure = [] { throw std::runtime_error("tick failed"); };
    Post(kIpMsgTimer, 1, 0);
    EXPECT_EQ(control->TimerInterval(), 0u);
    EXPECT_EQ(window->timerInterval, 0u);
    EXPECT_EQ(applicationErrors, std::vector<std::string>{"tick failed"});

    TIpMessage query{kIpMsgQueryEndSession, 0, 0, {}, 0};
    // The end-session query is answered with 1 even though the tick failed.
    control->WindowProc(query);
    EXPECT_EQ(query.result, 1);
}

TEST_F(SockControl, SocketKindOnlyWhileInactive)
{
    // Kind 1 means "udp" and socket type 2; the unknown kind 7 is ignored and the kind stays 1.
    // While IsActive is true, setting a kind throws EIpActiveError and leaves the protocol
    // unchanged.
    control->SetSocketKind(1);
    EXPECT_EQ(control->ProtocolName(), "udp");
    EXPECT_EQ(control->SocketType(), 2);
    control->SetSocketKind(7);
    EXPECT_EQ(control->SocketKind(), 1);
    control->active = true;
    try {
        control->SetSocketKind(0);
        FAIL() << "no error";
    } catch (const EIpActiveError& error) {
        EXPECT_STREQ(error.what(), "Cannot set property on an active socket");
    }
    EXPECT_EQ(control->ProtocolName(), "udp");
}

TEST_F(SockControl, StatusEventsAndEventLogLines)
{
    // The process id keeps parallel runs apart; the file is removed before the test so the
    // expected text starts clean.
    fs::path file = fs::temp_directory_path() / ("sockevents-" + std::to_string(::getpid()) + ".log");
    fs::remove(file);
    control->EventLog().SetFileName(file.string());
    control->EventLog().SetEnabled(true);
    std::vector<std::string> statuses;
    control->OnStatus = [&](TIpSockControl&, int32_t socket, uint8_t status, const TIpSockAddresses&,
                            const TIpSocketStatistics& statistics) {
        statuses.push_back(std::to_string(socket) + "/" + std::to_string(status) + "/" +
                           std::to_string(statistics[0]));
    };
    TestSocket& socket = control->AddSocket(5);
    socket.SetStatistics(TIpSocketStatistics{42});
    TIpSockAddresses addresses{Address("127.0.0.1"), htons(40000), Address("127.0.0.1"), htons(23)};
    // Statuses 0 and 1 raise OnStatus with the socket's statistics and write Connect and Close
    // lines with the fixed date. Status 3 is not among StatusEvents, so it raises nothing and
    // writes nothing. An unknown socket throws even for the allowed status 2.
    control->DoStatus(5, 0, addresses);
    control->DoStatus(5, 3, addresses); // not among StatusEvents
    control->DoStatus(5, 1, addresses);
    EXPECT_EQ(statuses, (std::vector<std::string>{"5/0/42", "5/1/42"}));
    EXPECT_THROW(control->DoStatus(6, 2, addresses), EIpNoSocketError);

    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "2026.12.12 17:00:00 Connect: Loc: 127.0.0.1:40000 Rem: 127.0.0.1:23\r\n"
                          "2026.12.12 17:00:00 Close:   Loc: 127.0.0.1:40000 Rem: 127.0.0.1:23\r\n");
    fs::remove(file);
}

TEST_F(SockControl, DescribesItsOwnLogEntries)
{
    struct Case
    {
        int32_t type;
        std::string data;
        std::string text;
    } cases[] = {
        {kIpLogSocketRead, "A",
         "Read - 1 byte read from socket 7\r\n"
         "  000000: 41                                               : A               \r\n"},
        {kIpLogSocketWrite, "", "Write - 0 bytes written to socket 7\r\n"},
        {kIpLogRecvCall, "xy",
         "[7] Recv API: 2 bytes read\r\n"
         "  000000: 78 79                                            : xy              \r\n"},
        {kIpLogSendCall, "", "[7] Send API: 0 bytes written\r\n"},
        {kIpLogText, "", "!!!! Unhandled log entry\n\r"},
    };
    // A single byte is described as "1 byte". The hex dump line gives a six-digit offset, a padded
    // hex column and the characters padded to 16. kIpLogText is not described by the control and
    // falls to the unhandled text ending in LF CR.
    for (const Case& c : cases)
        EXPECT_EQ(control->DescribeLogEntry(7, c.type, reinterpret_cast<const uint8_t*>(c.data.data()),
                                            static_cast<int32_t>(c.data.size())),
                  c.text);
}

TEST_F(SockControl, GoingAwayTellsTerminalsCancelsLookupsAndWritesTheDebugLog)
{
    fs::path file = fs::temp_directory_path() / ("sockdebug-" + std::to_string(::getpid()) + ".log");
    fs::remove(file);
    control->DebugLog().SetFileName(file.string());
    control->DebugLog().SetEnabled(true);
    // An entry with the control as its owner; it must end up in the file written when the control
    // goes.
    control->DebugLog().AddEntry(control.get(), 3, "hello", kIpLogSocketWrite);

    TestTerminal terminal;
    control->RegisterTerminal(&terminal);
    control->AddSocket(3);
    control->AttachTerminalWindow(3, &terminal);
    TestControl* going = control.get();
    // The terminal detaches and unregisters itself from inside SockControlRemoved, during the
    // control's destruction, and the test expects that to work.
    terminal.onRemoved = [&] {
        going->DetachTerminalWindow(3, &terminal);
        going->UnregisterTerminal(&terminal);
    };
    control->AsyncGetHostByName("pending");
    // Destroying the control must call SockControlRemoved once, leave the pending look-up harmless
    // and write the debug log file.
    control.reset();
    EXPECT_EQ(terminal.removedCalls, 1);
    // The stored job still runs after the control is gone; its completion must reach no window.
    for (auto& job : jobs) // a look-up finishing late posts to nobody
        job();

    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The fixture's tick does not move in this test, and both entries are expected at 0000.000.
    EXPECT_NE(text.str().find("0000.000 : **** Logging Enabled\r\n\r\n"
                              "0000.000 : Write - 5 bytes written to socket 3\r\n"
                              "  000000: 68 65 6C 6C 6F"),
              std::string::npos)
        << text.str();
    fs::remove(file);
}

TEST_F(SockControl, AddressTextAndHostPortGoThroughTheSocketLibrary)
{
    // AddressText takes the address in network byte order, and HostPort turns a network-order port
    // back into 8023.
    EXPECT_EQ(TIpSockControl::AddressText(Address("192.168.10.254")), "192.168.10.254");
    EXPECT_EQ(TIpSockControl::HostPort(htons(8023)), 8023);
}

// Real look-ups on their own threads, against loopback names only.
class LoopbackLookups : public ::testing::Test
{
protected:
    LoopbackLookups()
    {
        TIpSockControl::Options options;
        // options.resolve is left unset, so look-ups go to the real resolver, each on a new thread
        // whose completion posts to the QueueWindow.
        options.runLookup = [this](std::function<void()> job) { threads.emplace_back(std::move(job)); };
        control = std::make_unique<TIpSockControl>(MakeQueueWindow(window), options);
        control->OnHostAddress = [this](TIpSockControl&, uint32_t, uint32_t address) {
            results.push_back("address " + TIpSockControl::AddressText(address));
        };
        control->OnHostName = [this](TIpSockControl&, uint32_t, const std::string& name) {
            results.push_back("host " + name);
        };
        control->OnServicePort = [this](TIpSockControl&, uint32_t, uint16_t port) {
            results.push_back("port " + std::to_string(port));
        };
        control->OnServiceName = [this](TIpSockControl&, uint32_t, const std::string& name) {
            results.push_back("service " + name);
        };
        control->OnLookupError = [this](TIpSockControl&, int32_t, int32_t, const std::string& text) {
            results.push_back(text);
        };
    }
    ~LoopbackLookups() override
    {
        // The threads are joined here, before the members are destroyed, so no look-up thread
        // still posts to the window or uses the control after they go.
        for (std::thread& thread : threads)
            thread.join();
    }
    // Waits for one posted message, pumps everything queued and returns the first event text. The
    // result is "no answer" after a timeout and "no event" when the delivered messages raised
    // nothing.
    std::string Next()
    {
        if (!window->WaitForMessage())
            return "no answer";
        results.clear();
        window->Pump();
        return results.empty() ? "no event" : results.front();
    }

    TIpSockUnit socketLibrary;
    std::vector<std::thread> threads;
    QueueWindow* window = nullptr;
    std::unique_ptr<TIpSockControl> control;
    std::vector<std::string> results;
};

TEST_F(LoopbackLookups, HostsAndServices)
{
    control->AsyncGetHostByName("localhost");
    EXPECT_EQ(Next(), "address 127.0.0.1");
    control->AsyncGetHostByName("127.0.0.1");
    EXPECT_EQ(Next(), "address 127.0.0.1");
    control->AsyncGetHostByAddr(Address("127.0.0.1"));
    EXPECT_EQ(Next().rfind("host ", 0), 0u);
    control->AsyncGetServByName("telnet");
    EXPECT_EQ(Next(), "port 23");
    control->AsyncGetServByPort(htons(23));
    EXPECT_EQ(Next(), "service telnet");
}

TEST_F(LoopbackLookups, FailuresCarryTheSocketLibraryText)
{
    // Host look-ups are for IPv4 addresses: the IPv6 loopback has none.
    control->AsyncGetHostByName("::1");
    // The resolver decides the exact code, so only the start of the error text is checked.
    EXPECT_EQ(Next().rfind("WinSock Error (110", 0), 0u);
    control->AsyncGetServByName("no-such-service-here");
    EXPECT_EQ(Next(), "WinSock Error (11004): Valid name, no data record of requested type, on API "
                      "'WsaAsyncGetServByName'");
}

} // namespace
