// The library's asynchronous socket component: notifications, look-up results, deferred text and
// timer ticks arrive as messages through a hidden message window and become events; terminal
// windows attach to its sockets. The socket objects come from descendants: the base has none.
// Plain C++: the message window is supplied by the caller (sockqt/ has the Qt one).
#pragma once

#include "terminal/IpUtils.h"
#include "terminal/sock/IpSockLink.h"
#include "terminal/sock/IpSockLogs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Messages of the control's hidden window (wParam, lParam as noted).
constexpr uint32_t kIpMsgTimer = 0x0113;           // wParam: timer id 1
constexpr uint32_t kIpMsgQueryEndSession = 0x0011; // answered with 1
constexpr uint32_t kIpMsgLookupDone = 0x1290;      // request handle; error code << 16
constexpr uint32_t kIpMsgSocketNotify = 0x1291;    // socket; error code << 16 | FD_ event bit
constexpr uint32_t kIpMsgReleaseSocket = 0x1293;   // socket
constexpr uint32_t kIpMsgSocketText = 0x1294;      // socket; text length (the text rides along)
constexpr uint32_t kIpMsgWindowSize = 0x1296;      // socket

// FD_ event bits of a socket notification.
constexpr int32_t kFdRead = 1, kFdWrite = 2, kFdOob = 4, kFdAccept = 8, kFdConnect = 16, kFdClose = 32;

struct TIpMessage
{
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::string text; // the heap copy that a deferred text delivery carries
    intptr_t result = 0;
};

// The hidden window: posted messages and timer 1, both delivered to the control's WindowProc on
// the thread that created the control.
class TIpMessageWindow
{
public:
    virtual ~TIpMessageWindow() = default;
    // Any thread.
    virtual void PostMessage(TIpMessage message) = 0;
    // (Re)starts timer 1; false when no timer is to be had.
    virtual bool SetTimer(uint32_t intervalMs) = 0;
    virtual void KillTimer() = 0;
};

class TIpSockControl;
using TIpMessageWindowMaker = std::function<std::unique_ptr<TIpMessageWindow>(TIpSockControl& control)>;
// Runs one look-up job away from the control's thread (by default on a thread of its own).
using TIpLookupRunner = std::function<void(std::function<void()> job)>;
void RunOnOwnThread(std::function<void()> job);

class EIpActiveError : public EIpBaseException
{
public:
    EIpActiveError() : EIpBaseException("Cannot set property on an active socket") {}
};
class EIpIndexError : public EIpBaseException
{
public:
    EIpIndexError() : EIpBaseException("Index out of range") {}
};
class EIpNoSocketError : public EIpBaseException
{
public:
    EIpNoSocketError() : EIpBaseException("Socket not assigned") {}
};
// The class library's out-of-resources error.
class EOutOfResources : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A small set of enumeration values.
template <typename Enum> class TIpSet
{
public:
    TIpSet() = default;
    TIpSet(std::initializer_list<Enum> values)
    {
        for (Enum value : values)
            Include(value);
    }
    bool Contains(Enum value) const { return Bit(value) & bits_; }
    void Include(Enum value) { bits_ |= Bit(value); }
    bool operator==(const TIpSet&) const = default;

private:
    // Values past 31 are never members.
    static uint32_t Bit(Enum value)
    {
        auto at = static_cast<unsigned>(value);
        return at < 32 ? 1u << at : 0;
    }
    uint32_t bits_ = 0;
};

enum class TIpSockOptions
{
    soBroadcast,
    soDebug,
    soDiscardReceived,
    soDontRoute,
    soEchoReceived,
    soEchoSent,
    soKeepAlive,
    soNoDelay,
    soReuseAddr,
    soStripHighBit,
    soTelnet
};
using TIpSockOptionSet = TIpSet<TIpSockOptions>;
enum class TIpLineTerminator
{
    ltNone,
    ltCR,
    ltLF,
    ltCRLF,
    ltOther
};
enum class TIpLogOptions
{
    loHighData,
    loLowData,
    loTelnet
};
using TIpLogOptionSet = TIpSet<TIpLogOptions>;
enum class TIpReceiveMode
{
    rmLine,
    rmStream,
    rmAny
};

struct TIpBaseInits
{
    TIpSockOptionSet SocketOptions;
};

// Defaults that new sockets of a control start from.
struct TIpDataInits : TIpBaseInits
{
    uint32_t FixedLineLength = 80;
    uint32_t IdleTimeout = 0;
    char LineTermChar = '\n';
    TIpLineTerminator LineTerminator = TIpLineTerminator::ltCRLF;
    TIpLogOptionSet LogOptions{TIpLogOptions::loHighData, TIpLogOptions::loTelnet};
    int32_t ReceiveBufferSize = 4096;
    TIpReceiveMode ReceiveMode = TIpReceiveMode::rmLine;
    int32_t SendBufferSize = 4096;
    bool StripLineTerminator = false;
};

// Local and remote IPv4 address and port of a socket, in network byte order as a socket address
// holds them.
struct TIpSockAddresses
{
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    uint32_t remoteAddress = 0;
    uint16_t remotePort = 0;
};

// An IPv4 socket address: family, port, address, eight zero bytes.
struct TIpSockAddrIn
{
    uint16_t family = 2;
    uint16_t port = 0;
    uint32_t address = 0;
    std::array<uint8_t, 8> zero{};
};

// A socket's counters; their layout belongs to the socket objects.
using TIpSocketStatistics = std::array<uint8_t, 32>;

// State flags of a socket object; the window size goes to the host only while both are set.
constexpr uint32_t kIpSocketConnected = 0x01;
constexpr uint32_t kIpSocketNawsAgreed = 0x02;

// One socket of a control, supplied by descendants: its reading and writing, and the terminal
// windows listening to it. The listener list, master terminal, flags and statistics are guarded by
// the socket's own lock.
class TIpSocket
{
public:
    virtual ~TIpSocket() = default;

    void Lock() const { mutex_.lock(); }
    void Unlock() const { mutex_.unlock(); }

    void AddListener(TIpSockTerminal* window);
    void RemoveListener(TIpSockTerminal* window);
    std::vector<TIpSockTerminal*> Listeners() const;
    TIpSockTerminal* MasterTerminal() const;
    void SetMasterTerminal(TIpSockTerminal* terminal);
    uint32_t StateFlags() const;
    void SetStateFlags(uint32_t flags);
    TIpSocketStatistics Statistics() const;
    void SetStatistics(const TIpSocketStatistics& statistics);

    virtual void Write(const void* data, size_t count, uint8_t flag) = 0;
    virtual void Close() {}
    virtual void HandleConnect() {}
    virtual void HandleOutOfBand() {}
    virtual void HandleRead() {}
    virtual void HandleWrite() {}

private:
    using Guard = std::lock_guard<std::recursive_mutex>;
    mutable std::recursive_mutex mutex_;
    std::vector<TIpSockTerminal*> listeners_;
    TIpSockTerminal* master_ = nullptr;
    uint32_t stateFlags_ = 0;
    TIpSocketStatistics statistics_{};
};

// The result of a host look-up: its name and its IPv4 addresses (network order).
struct TIpHostEntry
{
    std::string name;
    std::vector<uint32_t> addresses;
    // Address number n; throws EIpIndexError past the list (an empty list has no address 0 either).
    uint32_t Address(size_t n) const;
};

// The result of any look-up: a WinSock error code (0 on success) and what was found.
struct TIpLookupResult
{
    int32_t error = 0;
    TIpHostEntry host;
    std::string serviceName;
    uint16_t port = 0; // network order
};

// What a look-up asks: kind 0 host by name, 1 host by address, 2 service by name, 3 service by port.
struct TIpLookupQuery
{
    int32_t kind = 0;
    std::string name;
    uint32_t address = 0; // network order
    uint16_t port = 0;    // network order
    std::string protocol;
};
// Runs a look-up with the platform's resolver; blocks. Failures come back as WinSock codes.
TIpLookupResult ResolveLookup(const TIpLookupQuery& query);
using TIpResolver = std::function<TIpLookupResult(const TIpLookupQuery&)>;

class TIpSockControl : public TIpBaseComponent, public TIpSockControlLink
{
public:
    using TIpHostAddressEvent = std::function<void(TIpSockControl&, uint32_t handle, uint32_t address)>;
    using TIpErrorEvent = std::function<void(TIpSockControl&, int32_t handleOrSocket, int32_t code,
                                             const std::string& message)>;
    using TIpNameEvent = std::function<void(TIpSockControl&, uint32_t handle, const std::string& name)>;
    using TIpPortEvent = std::function<void(TIpSockControl&, uint32_t handle, uint16_t port)>;
    using TIpSocketTextEvent = std::function<void(TIpSockControl&, int32_t socket, const std::string& text)>;
    using TIpStatusEvent = std::function<void(TIpSockControl&, int32_t socket, uint8_t status,
                                              const TIpSockAddresses&, const TIpSocketStatistics&)>;
    // Where errors go that no event takes (the application's exception handler); without one they
    // are written to standard error.
    using TIpExceptionHandler = std::function<void(const std::exception&)>;

    struct Options
    {
        TIpTickSource ticks = SystemTickCount;
        TIpDateTimeSource now = LocalDateTimeNow;
        TIpLookupRunner runLookup = RunOnOwnThread;
        TIpResolver resolve = ResolveLookup;
    };

    // Throws EOutOfResources when the message window gives no timer.
    explicit TIpSockControl(const TIpMessageWindowMaker& makeWindow);
    TIpSockControl(const TIpMessageWindowMaker& makeWindow, Options options);
    ~TIpSockControl() override;
    TIpSockControl(const TIpSockControl&) = delete;
    TIpSockControl& operator=(const TIpSockControl&) = delete;

    TIpDebugLog& DebugLog() { return debugLog_; }
    TIpEventLog& EventLog() { return eventLog_; }
    TIpDataInits& DataInits() { return dataInits_; }
    const TIpSockAddrIn& DefaultAddress() const { return defaultAddress_; }

    // The socket kinds, and the socket-library types that go with them.
    static constexpr int32_t kSocketKindTcp = 0;
    static constexpr int32_t kSocketKindUdp = 1;
    static constexpr int32_t kSocketTypeStream = 1;
    static constexpr int32_t kSocketTypeDatagram = 2;

    int32_t SocketKind() const { return socketKind_; }
    const std::string& ProtocolName() const { return protocolName_; }
    int32_t SocketType() const { return socketType_; }
    // Throws EIpActiveError while active; kinds other than TCP and UDP are ignored.
    virtual void SetSocketKind(int32_t kind);
    virtual bool IsActive() const { return false; }

    // Status codes 0 to 7; the two with an event-log line have names.
    static constexpr uint8_t kStatusConnect = 0;
    static constexpr uint8_t kStatusClose = 1;
    TIpSet<uint8_t> StatusEvents{kStatusConnect, kStatusClose, 2};
    bool DirectDelivery = false;

    uint32_t TimerInterval() const { return timerInterval_; }
    // Restarts the timer with the new interval (0 stops it); throws EOutOfResources "Not enough
    // system timers available" when the window gives no timer.
    void SetTimerInterval(uint32_t interval);

    TIpHostAddressEvent OnHostAddress;
    TIpErrorEvent OnSocketError;
    TIpErrorEvent OnLookupError;
    TIpNameEvent OnHostName;
    TIpPortEvent OnServicePort;
    TIpSocketTextEvent OnSocketText;
    TIpNameEvent OnServiceName;
    TIpStatusEvent OnStatus;
    TIpExceptionHandler OnApplicationException;

    // Look-ups run away from this thread and complete through the window as message $1290; each
    // returns its request handle.
    uint32_t AsyncGetHostByName(std::string name);
    uint32_t AsyncGetHostByAddr(uint32_t address);
    uint32_t AsyncGetServByName(std::string name);
    uint32_t AsyncGetServByPort(uint16_t port);
    size_t PendingLookupCount() const;

    // Dotted text of an IPv4 address and a network-order port in host order, through the socket
    // library.
    static std::string AddressText(uint32_t address);
    static uint16_t HostPort(uint16_t port);

    // TIpSockControlLink
    int32_t RegisterTerminal(TIpSockTerminal* window) override;
    void UnregisterTerminal(TIpSockTerminal* window) override;
    bool AttachTerminalWindow(int32_t socket, TIpSockTerminal* window) override;
    void DetachTerminalWindow(int32_t socket, TIpSockTerminal* window) override;
    TIpSockTerminal* GetMasterTerminal(int32_t socket) override;
    void SetMasterTerminal(int32_t socket, TIpSockTerminal* terminal) override;
    void WriteBuffer(int32_t socket, const void* data, size_t count, uint8_t flag) override;
    void WriteText(int32_t socket, std::string_view text, uint8_t flag) override;
    void NotifyWindowSize(int32_t socket) override;
    const std::vector<TIpSockTerminal*>& TerminalWindows() const { return terminalWindows_; }

    std::string DescribeLogEntry(int32_t socket, int32_t entryType, const uint8_t* data,
                                 int32_t count) override;

    // Every message of the hidden window comes here; nothing thrown inside leaves it.
    virtual void WindowProc(TIpMessage& message);

    // Event raisers.
    virtual void DoHostAddress(uint32_t handle, uint32_t address);
    virtual void DoSocketError(int32_t socket, int32_t code, const std::string& message);
    virtual void DoLookupError(uint32_t handle, int32_t code, const std::string& message);
    virtual void DoHostName(uint32_t handle, const std::string& name);
    virtual void DoServicePort(uint32_t handle, uint16_t port);
    // Straight to OnSocketText with DirectDelivery, else posted as $1294.
    virtual void DeliverSocketText(int32_t socket, std::string text);
    virtual void DoServiceName(uint32_t handle, const std::string& name);
    // OnStatus for the codes in StatusEvents (the socket must exist), then an event-log line for
    // status 0 (connect) and 1 (close).
    virtual void DoStatus(int32_t socket, uint8_t status, const TIpSockAddresses& addresses);

protected:
    // The socket object for a handle: none in the base; with mustExist, EIpNoSocketError instead.
    virtual TIpSocket* FindSocket(int32_t socket, bool mustExist);
    virtual void ReleaseSocket(int32_t socket);

    virtual void HandleAccept(int32_t socket);
    virtual void HandleClose(int32_t socket);
    virtual void HandleConnect(int32_t socket);
    virtual void HandleOutOfBand(int32_t socket);
    virtual void HandleRead(int32_t socket);
    virtual void HandleTimer();
    virtual void IdleTick(uint32_t elapsed);
    virtual void HandleWrite(int32_t socket);

    void HandleException(const std::exception& error);

private:
    struct PendingLookup;
    class PostChannel;

    uint32_t StartLookup(TIpLookupQuery query);
    void LookupDone(uint32_t handle, int32_t error);
    void SocketNotify(int32_t socket, int32_t event, int32_t error);
    void SendWindowSize(int32_t socket);

    Options options_;
    std::unique_ptr<TIpMessageWindow> window_;
    std::shared_ptr<PostChannel> channel_;
    TIpDebugLog debugLog_;
    TIpEventLog eventLog_;
    TIpDataInits dataInits_;
    TIpSockAddrIn defaultAddress_;
    int32_t socketKind_ = kSocketKindTcp;
    std::string protocolName_ = "tcp";
    int32_t socketType_ = kSocketTypeStream;
    uint32_t timerInterval_ = 0;
    uint32_t lastTick_ = 0;
    mutable std::mutex lookupsMutex_;
    std::vector<std::shared_ptr<PendingLookup>> pendingLookups_;
    uint32_t nextLookupHandle_ = 1;
    std::vector<TIpSockTerminal*> terminalWindows_;
};
