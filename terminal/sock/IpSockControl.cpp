/*
 * Implements the socket component: host and service look-ups, the hidden window's message
 * dispatch, and the accessors of a socket object. A look-up starts in an AsyncGet method:
 * StartLookup files a PendingLookup under lookupsMutex_ and hands a job to options_.runLookup. The
 * job resolves the query, stores the result in the record and posts kIpMsgLookupDone through the
 * PostChannel, with the error code in the high half of lParam. WindowProc decodes that message on
 * the control's thread, and LookupDone removes the record and raises one Do event. Socket
 * notifications go through SocketNotify to the Handle methods, which reach sockets only through
 * FindSocket.
 */
#include "terminal/sock/IpSockControl.h"

#include "terminal/sock/IpSock.h"

#include <algorithm>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Gives the process-wide library object, or throws an EIpAccessException worded like the one from
// TIpWinSockAccess::EntryPoint when IpSockStartup has not run or IpSockShutdown has already run.
TIpWinSockAccess& SocketLibrary(const std::string& entryPoint)
{
    if (!WinSockAccess)
        throw EIpAccessException("Win32 error loading '" + entryPoint +
                                 "' pointer: the socket library is not started");
    return *WinSockAccess;
}

// The resolver's failures in the socket library's own codes, so they read as its error texts.
int32_t WinSockCodeOf(int resolverError)
{
    // Any resolver code not listed here, including ones only some platforms define, falls to the
    // default; for example EAI_NONAME gives 11001.
    switch (resolverError) {
    case EAI_NONAME:
        return 11001; // Host not found
    case EAI_AGAIN:
        return 11002;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return 11004; // Valid name, no data record of requested type
    case EAI_FAMILY:
        return 10047;
    case EAI_SOCKTYPE:
        return 10044;
    case EAI_SERVICE:
        return 10109;
    case EAI_MEMORY:
        return 10055;
    case EAI_BADFLAGS:
        return 10022;
    case EAI_SYSTEM:
        return 10107;
    default:
        return 11003; // This is a nonrecoverable error
    }
}

// kNoData is the same code EAI_NODATA maps to; Service reports it when no entry is found.
// kSystemCallFailure is EAI_SYSTEM's code; the look-up job reports it when the resolver throws.
constexpr int32_t kNoData = 11004;
constexpr int32_t kSystemCallFailure = 10107;
// A host result counts at most this many addresses.
constexpr size_t kMaxHostAddresses = 256;

// Asks for IPv4 stream addresses only, so each address comes once rather than once per socket
// type; AI_CANONNAME gives the name reported.
TIpLookupResult HostByName(const std::string& name)
{
    TIpLookupResult result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // On failure getaddrinfo hands back no list, so the code returns before anything is owned.
    if (status != 0) {
        result.error = WinSockCodeOf(status);
        return result;
    }
    // From here the list is freed on every return path.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // Only the first entry carries the canonical name; without one the name as asked is reported.
    result.host.name = found->ai_canonname != nullptr ? found->ai_canonname : name;
    // Stops at the end of the list or at kMaxHostAddresses; any non-IPv4 entry is skipped and does
    // not count.
    for (addrinfo* entry = found; entry != nullptr && result.host.addresses.size() < kMaxHostAddresses;
         entry = entry->ai_next)
        if (entry->ai_family == AF_INET)
            result.host.addresses.push_back(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
    return result;
}

// Reverse look-up of one network-order IPv4 address; NI_NAMEREQD makes a missing name an error
// rather than returning the dotted text.
TIpLookupResult HostByAddress(uint32_t address)
{
    TIpLookupResult result;
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    int status = ::getnameinfo(reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress, host,
                               sizeof host, nullptr, 0, NI_NAMEREQD);
    if (status != 0) {
        result.error = WinSockCodeOf(status);
        return result;
    }
    result.host.name = host;
    // The reported entry lists exactly the asked address.
    result.host.addresses.push_back(address);
    return result;
}

// Kind 2 searches by name; any other kind reaching here searches by port. The reentrant forms
// write into the local entry and buffer, so look-ups running at once on different threads share no
// static result.
TIpLookupResult Service(const TIpLookupQuery& query)
{
    TIpLookupResult result;
    servent entry{};
    servent* found = nullptr;
    char buffer[4096];
    if (query.kind == 2)
        ::getservbyname_r(query.name.c_str(), query.protocol.c_str(), &entry, buffer, sizeof buffer, &found);
    else
        ::getservbyport_r(query.port, query.protocol.c_str(), &entry, buffer, sizeof buffer, &found);
    // The calls' return values are not read: found stays null both when nothing matches and when
    // the call fails, and either gives kNoData.
    if (found == nullptr) {
        result.error = kNoData;
        return result;
    }
    result.serviceName = found->s_name;
    // s_port holds the port in network order in an int; it is narrowed and kept in network order,
    // as TIpLookupResult::port expects.
    result.port = static_cast<uint16_t>(found->s_port);
    return result;
}

} // namespace

void RunOnOwnThread(std::function<void()> job)
{
    // The thread is detached, so the job must own everything it uses; StartLookup's job holds
    // shared pointers for that reason.
    std::thread(std::move(job)).detach();
}

TIpLookupResult ResolveLookup(const TIpLookupQuery& query)
{
    // Kinds 0 and 1 are host look-ups; every other value, 3 or not, goes to Service.
    switch (query.kind) {
    case 0:
        return HostByName(query.name);
    case 1:
        return HostByAddress(query.address);
    default:
        return Service(query);
    }
}

uint32_t TIpHostEntry::Address(size_t n) const
{
    if (n >= addresses.size())
        throw EIpIndexError();
    return addresses[n];
}

// --- TIpSocket ---

void TIpSocket::AddListener(TIpSockTerminal* window)
{
    // A window already listed is not added again, so RemoveListener's erase takes out at most one
    // entry.
    Guard guard(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), window) == listeners_.end())
        listeners_.push_back(window);
}

void TIpSocket::RemoveListener(TIpSockTerminal* window)
{
    Guard guard(mutex_);
    std::erase(listeners_, window);
}

std::vector<TIpSockTerminal*> TIpSocket::Listeners() const
{
    Guard guard(mutex_);
    // A copy, so callers can walk the list without holding the socket's lock.
    return listeners_;
}

TIpSockTerminal* TIpSocket::MasterTerminal() const
{
    Guard guard(mutex_);
    return master_;
}

void TIpSocket::SetMasterTerminal(TIpSockTerminal* terminal)
{
    Guard guard(mutex_);
    master_ = terminal;
}

uint32_t TIpSocket::StateFlags() const
{
    Guard guard(mutex_);
    return stateFlags_;
}

void TIpSocket::SetStateFlags(uint32_t flags)
{
    Guard guard(mutex_);
    stateFlags_ = flags;
}

TIpSocketStatistics TIpSocket::Statistics() const
{
    Guard guard(mutex_);
    return statistics_;
}

void TIpSocket::SetStatistics(const TIpSocketStatistics& statistics)
{
    Guard guard(mutex_);
    statistics_ = statistics;
}

// --- TIpSockControl ---

struct TIpSockControl::PendingLookup
{
    // Handles start at 1 and skip 0, so 0 never names a request.
    uint32_t handle = 0;
    int32_t kind = 0;
    // Written on the job's thread and read by LookupDone on the control's thread.
    TIpLookupResult result; // written by the look-up job before it posts its completion
};

// The way in to the hidden window for other threads; closed first when the control goes, so a
// look-up finishing late posts nothing.
class TIpSockControl::PostChannel
{
public:
    explicit PostChannel(TIpMessageWindow* window) : window_(window) {}
    void Post(TIpMessage message)
    {
        // Post and Close share this lock, so after Close returns no post is still running against
        // the window.
        std::lock_guard<std::mutex> guard(mutex_);
        if (window_ != nullptr)
            window_->PostMessage(std::move(message));
    }
    void Close()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        window_ = nullptr;
    }

private:
    std::mutex mutex_;
    TIpMessageWindow* window_;
};

TIpSockControl::TIpSockControl(const TIpMessageWindowMaker& makeWindow)
    : TIpSockControl(makeWindow, Options{})
{}

// window_ is declared before channel_, so the window exists when the channel takes its pointer.
TIpSockControl::TIpSockControl(const TIpMessageWindowMaker& makeWindow, Options options)
    : options_(std::move(options)), window_(makeWindow(*this)),
      channel_(std::make_shared<PostChannel>(window_.get())), debugLog_(options_.ticks),
      eventLog_(options_.now)
{
    eventLog_.SetFileName("event.log");
    eventLog_.SetDateTimeFormat("yyyy.mm.dd hh:nn:ss");
    // timerInterval_ starts at 0, so 500 always differs and starts the timer; if no timer is
    // given, the EOutOfResources makes construction fail.
    SetTimerInterval(500);
}

// Stops the timer, then closes the channel, then drops the pending records. A job still running
// keeps its own record and channel, writes into the record and finds the channel closed.
TIpSockControl::~TIpSockControl()
{
    // Terminals may detach and unregister from here, so they are told from a copy of the list.
    for (TIpSockTerminal* terminal : std::vector<TIpSockTerminal*>(terminalWindows_))
        terminal->SockControlRemoved();
    window_->KillTimer();
    channel_->Close();
    {
        std::lock_guard<std::mutex> guard(lookupsMutex_);
        while (!pendingLookups_.empty())
            pendingLookups_.pop_back();
    }
    // A failed write goes to HandleException, so no exception leaves the destructor.
    if (!debugLog_.IsEmpty()) {
        try {
            debugLog_.WriteToFile();
        } catch (const std::exception& error) {
            HandleException(error);
        }
    }
}

void TIpSockControl::SetSocketKind(int32_t kind)
{
    if (IsActive())
        throw EIpActiveError();
    if (kind == kSocketKindTcp) {
        protocolName_ = "tcp";
        socketType_ = kSocketTypeStream;
    } else if (kind == kSocketKindUdp) {
        protocolName_ = "udp";
        socketType_ = kSocketTypeDatagram;
    } else {
        // An unknown kind leaves the kind, protocol name and socket type all unchanged.
        return;
    }
    socketKind_ = kind;
}

void TIpSockControl::SetTimerInterval(uint32_t interval)
{
    // Setting the current interval again does not restart the timer.
    if (interval == timerInterval_)
        return;
    window_->KillTimer();
    timerInterval_ = interval;
    if (interval == 0)
        return;
    if (!window_->SetTimer(interval)) {
        // After a failed start the interval reads 0, which matches the killed timer.
        timerInterval_ = 0;
        throw EOutOfResources("Not enough system timers available");
    }
    // The next HandleTimer measures its elapsed time from this restart.
    lastTick_ = options_.ticks();
}

uint32_t TIpSockControl::AsyncGetHostByName(std::string name)
{
    // The first field is the query kind as TIpLookupQuery numbers it; the protocol name is only
    // used by service look-ups.
    return StartLookup(TIpLookupQuery{0, std::move(name), 0, 0, protocolName_});
}

uint32_t TIpSockControl::AsyncGetHostByAddr(uint32_t address)
{
    return StartLookup(TIpLookupQuery{1, {}, address, 0, protocolName_});
}

uint32_t TIpSockControl::AsyncGetServByName(std::string name)
{
    return StartLookup(TIpLookupQuery{2, std::move(name), 0, 0, protocolName_});
}

uint32_t TIpSockControl::AsyncGetServByPort(uint16_t port)
{
    return StartLookup(TIpLookupQuery{3, {}, 0, port, protocolName_});
}

size_t TIpSockControl::PendingLookupCount() const
{
    std::lock_guard<std::mutex> guard(lookupsMutex_);
    return pendingLookups_.size();
}

uint32_t TIpSockControl::StartLookup(TIpLookupQuery query)
{
    auto record = std::make_shared<PendingLookup>();
    record->kind = query.kind;
    {
        std::lock_guard<std::mutex> guard(lookupsMutex_);
        // After wrapping, the counter goes from 0xFFFFFFFF to 0 and is set back to 1.
        if (nextLookupHandle_ == 0)
            nextLookupHandle_ = 1;
        record->handle = nextLookupHandle_++;
        // The record is filed before the job runs, so a completion that comes very quickly still
        // finds it.
        pendingLookups_.push_back(record);
    }
    // The job captures the channel, record and resolver by value and never touches the control, so
    // it may outlive the control.
    auto job = [channel = channel_, record, query = std::move(query), resolve = options_.resolve] {
        TIpLookupResult result;
        try {
            result = resolve(query);
        } catch (const std::exception&) {
            result = TIpLookupResult{};
            result.error = kSystemCallFailure;
        }
        // Only the low 16 bits travel, in the high half of lParam; 11001 (0x2AF9) becomes
        // 0x2AF90000, and WindowProc's shift and mask give back 11001.
        auto code = static_cast<uint32_t>(result.error) & 0xFFFF;
        // The result is stored before the post, so LookupDone reads a complete record.
        record->result = std::move(result);
        channel->Post(TIpMessage{kIpMsgLookupDone, record->handle, static_cast<intptr_t>(code << 16), {}, 0});
    };
    try {
        options_.runLookup(std::move(job));
    } catch (...) {
        std::lock_guard<std::mutex> guard(lookupsMutex_);
        std::erase(pendingLookups_, record);
        throw;
    }
    return record->handle;
}

void TIpSockControl::LookupDone(uint32_t handle, int32_t error)
{
    std::shared_ptr<PendingLookup> record;
    {
        std::lock_guard<std::mutex> guard(lookupsMutex_);
        auto found = std::find_if(pendingLookups_.begin(), pendingLookups_.end(),
                                  [handle](const auto& pending) { return pending->handle == handle; });
        // An unknown handle, already completed or dropped by the destructor, is ignored.
        if (found == pendingLookups_.end())
            return;
        record = *found;
        pendingLookups_.erase(found);
    }
    // The record is removed under the lock, but events are raised after it is released; an event
    // handler may start a new look-up, which takes the same non-recursive mutex.
    if (error != 0) {
        DoLookupError(handle, error, EIpWinSockError(error, AsyncRequestName(record->kind)).what());
        return;
    }
    const TIpLookupResult& result = record->result;
    switch (record->kind) {
    case 0:
        // Address(0) throws EIpIndexError when the host had no IPv4 address; WindowProc passes
        // that to HandleException, and no event is raised.
        DoHostAddress(handle, result.host.Address(0));
        break;
    case 1:
        DoHostName(handle, result.host.name);
        break;
    case 2:
        // Converted to host order through the socket library, so this throws EIpAccessException
        // when the library is not started.
        DoServicePort(handle, HostPort(result.port));
        break;
    case 3:
        DoServiceName(handle, result.serviceName);
        break;
    }
}

std::string TIpSockControl::AddressText(uint32_t address)
{
    const char* text = SocketLibrary("inet_ntoa").InetNtoa()(address);
    // A null result from inet_ntoa gives an empty string.
    return text != nullptr ? std::string(text) : std::string();
}

uint16_t TIpSockControl::HostPort(uint16_t port)
{
    return SocketLibrary("ntohs").Ntohs()(port);
}

int32_t TIpSockControl::RegisterTerminal(TIpSockTerminal* window)
{
    terminalWindows_.push_back(window);
    // The returned index is the position at registration; an unregister shifts the terminals after
    // it, and the same window may be registered twice.
    return static_cast<int32_t>(terminalWindows_.size()) - 1;
}

void TIpSockControl::UnregisterTerminal(TIpSockTerminal* window)
{
    auto found = std::find(terminalWindows_.begin(), terminalWindows_.end(), window);
    if (found != terminalWindows_.end())
        terminalWindows_.erase(found);
}

bool TIpSockControl::AttachTerminalWindow(int32_t socket, TIpSockTerminal* window)
{
    // FindSocket in the base never finds a socket, so in the base this always returns false.
    TIpSocket* found = FindSocket(socket, false);
    if (found == nullptr)
        return false;
    found->AddListener(window);
    return true;
}

void TIpSockControl::DetachTerminalWindow(int32_t socket, TIpSockTerminal* window)
{
    if (TIpSocket* found = FindSocket(socket, false))
        found->RemoveListener(window);
}

TIpSockTerminal* TIpSockControl::GetMasterTerminal(int32_t socket)
{
    TIpSocket* found = FindSocket(socket, false);
    return found != nullptr ? found->MasterTerminal() : nullptr;
}

void TIpSockControl::SetMasterTerminal(int32_t socket, TIpSockTerminal* terminal)
{
    if (TIpSocket* found = FindSocket(socket, false))
        found->SetMasterTerminal(terminal);
}

void TIpSockControl::WriteBuffer(int32_t socket, const void* data, size_t count, uint8_t flag)
{
    // mustExist makes a missing socket throw EIpNoSocketError rather than give null.
    FindSocket(socket, true)->Write(data, count, flag);
}

void TIpSockControl::WriteText(int32_t socket, std::string_view text, uint8_t flag)
{
    WriteBuffer(socket, text.data(), text.size(), flag);
}

void TIpSockControl::NotifyWindowSize(int32_t socket)
{
    // Deferred through the window, so SendWindowSize runs on the control's thread even when this
    // is called elsewhere.
    channel_->Post(TIpMessage{kIpMsgWindowSize, static_cast<uintptr_t>(socket), 0, {}, 0});
}

std::string TIpSockControl::DescribeLogEntry(int32_t socket, int32_t entryType, const uint8_t* data,
                                             int32_t count)
{
    // A count of 1 gives "1 byte", any other count "bytes"; a negative count keeps its number but
    // dumps no data.
    std::string amount = std::to_string(count) + (count == 1 ? " byte" : " bytes");
    std::string at = std::to_string(socket);
    std::string text;
    switch (entryType) {
    case kIpLogSocketRead:
        text = "Read - " + amount + " read from socket " + at + "\r\n";
        break;
    case kIpLogSocketWrite:
        text = "Write - " + amount + " written to socket " + at + "\r\n";
        break;
    case kIpLogRecvCall:
        text = "[" + at + "] Recv API: " + amount + " read\r\n";
        break;
    case kIpLogSendCall:
        text = "[" + at + "] Send API: " + amount + " written\r\n";
        break;
    default:
        return TIpBaseComponent::DescribeLogEntry(socket, entryType, data, count);
    }
    return text + HexDump(data, static_cast<size_t>(std::max(count, 0)));
}

void TIpSockControl::WindowProc(TIpMessage& message)
{
    if (message.message == kIpMsgTimer) {
        try {
            HandleTimer();
        } catch (const std::exception& error) {
            // The timer is stopped first, so a handler that keeps failing does not fail again on
            // every tick.
            SetTimerInterval(0);
            HandleException(error);
        }
        return;
    }
    if (message.message == kIpMsgQueryEndSession) {
        message.result = 1;
        return;
    }
    // For a notification the low half of lParam is the FD_ event bit and the high half the error;
    // an lParam of 1 is a read with no error.
    auto socket = static_cast<int32_t>(message.wParam);
    auto high = static_cast<int32_t>((static_cast<uintptr_t>(message.lParam) >> 16) & 0xFFFF);
    try {
        switch (message.message) {
        case kIpMsgLookupDone:
            // For a look-up, wParam is the request handle, not a socket.
            LookupDone(static_cast<uint32_t>(message.wParam), high);
            break;
        case kIpMsgSocketNotify:
            SocketNotify(socket, static_cast<int32_t>(message.lParam & 0xFFFF), high);
            break;
        case kIpMsgReleaseSocket:
            ReleaseSocket(socket);
            break;
        case kIpMsgSocketText:
            // The text rides in message.text, moved there by DeliverSocketText.
            if (OnSocketText)
                OnSocketText(*this, socket, message.text);
            break;
        case kIpMsgWindowSize:
            SendWindowSize(socket);
            break;
        }
    } catch (const std::exception& error) {
        HandleException(error);
    }
}

void TIpSockControl::SocketNotify(int32_t socket, int32_t event, int32_t error)
{
    try {
        // With an error, only the error event is raised, plus close handling when the event was a
        // close; no other handler runs.
        if (error != 0) {
            DoSocketError(socket, error, EIpWinSockError(error, SocketEventName(event)).what());
            if (event == kFdClose)
                HandleClose(socket);
            return;
        }
        switch (event) {
        case kFdRead:
            HandleRead(socket);
            break;
        case kFdWrite:
            HandleWrite(socket);
            break;
        case kFdOob:
            HandleOutOfBand(socket);
            break;
        case kFdAccept:
            HandleAccept(socket);
            break;
        case kFdConnect:
            HandleConnect(socket);
            break;
        case kFdClose:
            HandleClose(socket);
            break;
        }
    } catch (const EIpWinSockError& failure) {
        DoSocketError(socket, failure.ErrorCode(), failure.what());
    }
}

// IAC SB NAWS, columns and rows high byte first with 255 doubled, IAC SE.
void TIpSockControl::SendWindowSize(int32_t socket)
{
    // Silent unless the socket exists, is connected, has NAWS agreed and has a master terminal.
    TIpSocket* found = FindSocket(socket, false);
    if (found == nullptr)
        return;
    constexpr uint32_t kBoth = kIpSocketConnected | kIpSocketNawsAgreed;
    TIpSockTerminal* master = found->MasterTerminal();
    if ((found->StateFlags() & kBoth) != kBoth || master == nullptr)
        return;
    std::string report;
    // For an 80 by 24 window, the report bytes 00 50 00 18 are framed as FF FA 1F 00 50 00 18 FF
    // F0; a report byte of FF is written twice.
    master->AppendWindowSize(report);
    std::string bytes = "\xFF\xFA\x1F";
    for (char byte : report) {
        bytes += byte;
        if (byte == '\xFF')
            bytes += byte;
    }
    bytes += "\xFF\xF0";
    // Written with kIpWriteTelnetCommand and kIpWriteNoEscape set, since any FF byte is already
    // doubled above.
    found->Write(bytes.data(), bytes.size(), kIpWriteTelnetCommand | kIpWriteNoEscape);
}

void TIpSockControl::DoHostAddress(uint32_t handle, uint32_t address)
{
    if (OnHostAddress)
        OnHostAddress(*this, handle, address);
}

void TIpSockControl::DoSocketError(int32_t socket, int32_t code, const std::string& message)
{
    if (OnSocketError)
        OnSocketError(*this, socket, code, message);
}

void TIpSockControl::DoLookupError(uint32_t handle, int32_t code, const std::string& message)
{
    if (OnLookupError)
        OnLookupError(*this, static_cast<int32_t>(handle), code, message);
}

void TIpSockControl::DoHostName(uint32_t handle, const std::string& name)
{
    if (OnHostName)
        OnHostName(*this, handle, name);
}

void TIpSockControl::DoServicePort(uint32_t handle, uint16_t port)
{
    if (OnServicePort)
        OnServicePort(*this, handle, port);
}

void TIpSockControl::DeliverSocketText(int32_t socket, std::string text)
{
    // Direct delivery calls the event on the caller's thread; otherwise the text is moved into the
    // message and its length goes in lParam.
    if (DirectDelivery) {
        if (OnSocketText)
            OnSocketText(*this, socket, text);
        return;
    }
    auto length = static_cast<intptr_t>(text.size());
    channel_->Post(TIpMessage{kIpMsgSocketText, static_cast<uintptr_t>(socket), length, std::move(text), 0});
}

void TIpSockControl::DoServiceName(uint32_t handle, const std::string& name)
{
    if (OnServiceName)
        OnServiceName(*this, handle, name);
}

void TIpSockControl::DoStatus(int32_t socket, uint8_t status, const TIpSockAddresses& addresses)
{
    // The default StatusEvents holds codes 0, 1 and 2; in the base FindSocket with mustExist
    // throws, so OnStatus is not reached.
    if (OnStatus && StatusEvents.Contains(status)) {
        TIpSocketStatistics statistics = FindSocket(socket, true)->Statistics();
        OnStatus(*this, socket, status, addresses, statistics);
    }
    if (status != kStatusConnect && status != kStatusClose)
        return;
    auto endpoint = [](uint32_t address, uint16_t port) {
        // Each endpoint reads as dotted address, colon, host-order port, both through the socket
        // library.
        return AddressText(address) + ":" + std::to_string(HostPort(port));
    };
    EventLog().AddLine((status == kStatusConnect ? "Connect: Loc: " : "Close:   Loc: ") +
                       endpoint(addresses.localAddress, addresses.localPort) +
                       " Rem: " + endpoint(addresses.remoteAddress, addresses.remotePort));
}

TIpSocket* TIpSockControl::FindSocket(int32_t, bool mustExist)
{
    // The base keeps no sockets, so every lookup misses.
    if (mustExist)
        throw EIpNoSocketError();
    return nullptr;
}

// Descendants release their socket objects here; the base has none.
void TIpSockControl::ReleaseSocket(int32_t) {}

void TIpSockControl::HandleAccept(int32_t) {}

void TIpSockControl::HandleClose(int32_t socket)
{
    // The socket is closed before its object is released.
    if (TIpSocket* found = FindSocket(socket, false)) {
        found->Close();
        ReleaseSocket(socket);
    }
}

void TIpSockControl::HandleConnect(int32_t socket)
{
    if (TIpSocket* found = FindSocket(socket, false))
        found->HandleConnect();
}

void TIpSockControl::HandleOutOfBand(int32_t socket)
{
    if (TIpSocket* found = FindSocket(socket, false))
        found->HandleOutOfBand();
}

void TIpSockControl::HandleRead(int32_t socket)
{
    if (TIpSocket* found = FindSocket(socket, false))
        found->HandleRead();
}

void TIpSockControl::HandleWrite(int32_t socket)
{
    if (TIpSocket* found = FindSocket(socket, false))
        found->HandleWrite();
}

void TIpSockControl::HandleTimer()
{
    uint32_t now = options_.ticks();
    // Unsigned subtraction survives tick wrap-around: a last tick of 0xFFFFFF00 and a current tick
    // of 0x100 give 0x200, that is 512.
    uint32_t elapsed = now - lastTick_;
    lastTick_ = now;
    IdleTick(elapsed);
}

void TIpSockControl::IdleTick(uint32_t) {}

void TIpSockControl::HandleException(const std::exception& error)
{
    // With no OnApplicationException set, the message goes to standard error on a line of its own.
    if (OnApplicationException)
        OnApplicationException(error);
    else
        std::fprintf(stderr, "%s\n", error.what());
}
