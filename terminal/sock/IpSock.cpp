/*
 * Turns WinSock error codes, async request kinds and socket event bits into text, and keeps one
 * shared TIpWinSockAccess that loads a socket library through a TIpLibraryProvider. IpSockStartup
 * builds it on the first call and only counts later calls; IpSockShutdown frees it when the count
 * falls back to zero. The constructor loads a library and calls its WSAStartup. EntryPoint then
 * finds further functions by name under the lock and caches them until Release. The built-in
 * provider claims only ws2_32.dll and answers five names with local functions over the platform's
 * socket calls.
 */
#include "terminal/sock/IpSock.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

struct ErrorRow
{
    int32_t code;
    const char* text;
};

// Codes are unique, so the first match is the only match; two codes share the text "No more data
// available".
constexpr ErrorRow kWinSockErrors[] = {
    {10004, "Interrupted function call"},
    {10009, "Bad file descriptor"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Resource temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10059, "Too many references; cannot splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unavailable"},
    {10092, "WinSock DLL version not supported"},
    {10093, "Successful WSAStartup not yet performed"},
    {10101, "Graceful shutdown in progress"},
    {10102, "No more data available"},
    {10103, "Cancelled"},
    {10104, "Invalid procedure table from service provider"},
    {10105, "Invalid service provider version number"},
    {10106, "Unable to initialize a service provider"},
    {10107, "System call failure"},
    {10108, "Service not found"},
    {10109, "Type not found"},
    {10110, "No more data available"},
    {10111, "Lookup cancelled"},
    {10112, "Refused"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "This is a nonrecoverable error"},
    {11004, "Valid name, no data record of requested type"},
    {11005, "At least one Reserve has arrived"},
    {11006, "At least one Path has arrived"},
    {11007, "There are no senders"},
    {11008, "There are no receivers"},
    {11009, "Reserve has been confirmed"},
    {11010, "Error due to lack of resources"},
    {11011, "Rejected for administrative reasons - bad credentials"},
    {11012, "Unknown or conflicting style"},
    {11013, "Problem filterspec or providerspecific buffer"},
    {11014, "Problem with some part of the flowspec"},
    {11015, "General error"},
};

} // namespace

// Searches the table in order, e.g. 10061 gives "Connection refused"; a code not in the table,
// such as 2, gets strerror's text instead.
std::string WinSockErrorText(int32_t code)
{
    for (const ErrorRow& row : kWinSockErrors)
        if (row.code == code)
            return row.text;
    return std::strerror(code); // the platform's own text for codes outside the table
}

// Only kinds 0 to 3 have names; any other kind gives an empty string.
std::string AsyncRequestName(int32_t kind)
{
    switch (kind) {
    case 0:
        return "WsaAsyncGetHostByName";
    case 1:
        return "WsaAsyncGetHostByAddr";
    case 2:
        return "WsaAsyncGetServByName";
    case 3:
        return "WsaAsyncGetServByPort";
    default:
        return {};
    }
}

// Each case is a single bit, so a combined mask such as 3 (read and write) matches no case and
// gives an empty string.
std::string SocketEventName(int32_t event)
{
    switch (event) {
    case 1:
        return "Fd_Read";
    case 2:
        return "Fd_Write";
    case 4:
        return "Fd_Oob";
    case 8:
        return "Fd_Accept";
    case 16:
        return "Fd_Connect";
    case 32:
        return "Fd_Close";
    default:
        return {};
    }
}

// For example, code 10061 on "connect" gives "WinSock Error (10061): Connection refused, on API
// 'connect'"; the code is also kept apart in errorCode_.
EIpWinSockError::EIpWinSockError(int32_t errorCode, std::string_view callName)
    : EIpBaseException("WinSock Error (" + std::to_string(errorCode) + "): " + WinSockErrorText(errorCode) +
                       ", on API '" + std::string(callName) + "'"),
      errorCode_(errorCode)
{}

// Null until the first IpSockStartup succeeds and again after the last matching IpSockShutdown.
std::unique_ptr<TIpWinSockAccess> WinSockAccess;

namespace {

struct LibraryChoice
{
    const char* fileName;
    // The value handed to WSAStartup when this library is the one loaded.
    uint16_t version;
};

// Tried from the last row to the first.
constexpr LibraryChoice kLibraryChoices[] = {{"wsock32.dll", 0x0101}, {"ws2_32.dll", 0x0202}};

// Always succeeds, echoing the requested version and filling in fixed high-version and text
// fields.
int32_t BuiltInStartup(uint16_t versionRequested, TWSAData* data)
{
    data->wVersion = versionRequested;
    data->wHighVersion = 0x0202;
    data->szDescription = "WinSock 2.0";
    data->szSystemStatus = "Running";
    return 0;
}

int32_t BuiltInCleanup()
{
    return 0;
}
int32_t BuiltInCancelAsyncRequest(uintptr_t)
{
    return 0;
}
uint16_t BuiltInNtohs(uint16_t value)
{
    return ntohs(value);
}
// The text lives in a per-thread buffer, so it stays valid only until the same thread calls again.
// inet_ntop gives null if it fails. address is taken as s_addr, in network order.
const char* BuiltInInetNtoa(uint32_t address)
{
    thread_local char text[INET_ADDRSTRLEN];
    in_addr in{};
    in.s_addr = address;
    return inet_ntop(AF_INET, &in, text, sizeof text);
}

class BuiltInProvider : public TIpLibraryProvider
{
public:
    bool FileExists(std::string_view fileName) override { return fileName == "ws2_32.dll"; }
    // Returns 1 and not 0, because the access constructor treats a zero handle as a failed load.
    uintptr_t LoadLibrary(std::string_view fileName) override { return FileExists(fileName) ? 1 : 0; }
    void FreeLibrary(uintptr_t) override {}
    // The handle is ignored; callers must cast each address back to the exact signature of the
    // built-in function.
    void* FindEntryPoint(uintptr_t, std::string_view name) override
    {
        if (name == "WSAStartup")
            return reinterpret_cast<void*>(&BuiltInStartup);
        if (name == "WSACleanup")
            return reinterpret_cast<void*>(&BuiltInCleanup);
        if (name == "WSACancelAsyncRequest")
            return reinterpret_cast<void*>(&BuiltInCancelAsyncRequest);
        if (name == "ntohs")
            return reinterpret_cast<void*>(&BuiltInNtohs);
        if (name == "inet_ntoa")
            return reinterpret_cast<void*>(&BuiltInInetNtoa);
        return nullptr;
    }
    // EntryPoint puts this text in its exception when FindEntryPoint returns null.
    std::string LastErrorText() override { return "The specified procedure could not be found"; }
};

// Counts nested startups; only the change from 0 to 1 and from 1 to 0 does any work.
int startupCount = 0;

} // namespace

std::unique_ptr<TIpLibraryProvider> MakeDefaultLibraryProvider()
{
    return std::make_unique<BuiltInProvider>();
}

TIpWinSockAccess::TIpWinSockAccess(std::unique_ptr<TIpLibraryProvider> provider)
    : provider_(std::move(provider))
{
    // Walks the rows from last to first, so ws2_32.dll is tried before wsock32.dll. A missing file
    // or a zero handle moves on to the next row. If no row loads, the constructor returns without
    // a library and without throwing.
    for (int row = static_cast<int>(std::size(kLibraryChoices)) - 1; row >= 0; --row) {
        const LibraryChoice& choice = kLibraryChoices[row];
        if (!provider_->FileExists(choice.fileName))
            continue;
        uintptr_t handle = provider_->LoadLibrary(choice.fileName);
        if (handle == 0)
            continue;
        handle_ = handle;
        int32_t result = 0;
        try {
            // WSAStartup() goes through EntryPoint and throws if the library lacks it; the catch
            // frees the library before passing the exception on.
            result = WSAStartup()(choice.version, &wsaData_);
        } catch (...) {
            Release();
            throw;
        }
        // The first library that loads settles the outcome: success keeps it, and a nonzero result
        // throws without trying the other rows.
        if (result == 0)
            return;
        // A constructor that throws runs no destructor: give the library back here.
        Release();
        throw EIpWinSockError(result, "WSAStartup");
    }
}

// An access whose constructor loaded nothing has nothing to clean up or free.
TIpWinSockAccess::~TIpWinSockAccess()
{
    if (handle_ == 0)
        return;
    try {
        WSACleanup()();
    } catch (const EIpAccessException&) {
        // A library without "WSACleanup" is still freed.
    }
    Release();
}

// Clearing the cache matters: its addresses belong to the library just freed and must not be
// handed out again.
void TIpWinSockAccess::Release()
{
    if (handle_ != 0)
        provider_->FreeLibrary(handle_);
    handle_ = 0;
    entryPoints_.clear();
}

// The Unlocker undoes Lock on every way out, including the throw below. Cached names skip the
// provider entirely.
void* TIpWinSockAccess::EntryPoint(const std::string& name)
{
    Lock();
    struct Unlocker
    {
        TIpBaseAccess& access;
        ~Unlocker() { access.Unlock(); }
    } unlocker{*this};
    auto found = entryPoints_.find(name);
    if (found != entryPoints_.end())
        return found->second;
    // With no library loaded, every uncached name fails.
    void* address = handle_ != 0 ? provider_->FindEntryPoint(handle_, name) : nullptr;
    if (address == nullptr)
        throw EIpAccessException("Win32 error loading '" + name + "' pointer: " + provider_->LastErrorText());
    entryPoints_.emplace(name, address);
    return address;
}

// Later calls only count, and their provider is dropped unused. If building fails, the count goes
// back to 0 so the next call tries again.
void IpSockStartup(std::unique_ptr<TIpLibraryProvider> provider)
{
    if (startupCount++ > 0)
        return;
    try {
        WinSockAccess = std::make_unique<TIpWinSockAccess>(std::move(provider));
    } catch (...) {
        startupCount = 0;
        throw;
    }
}

void IpSockShutdown()
{
    // A shutdown with no startup in force is ignored, so the count never goes negative.
    if (startupCount == 0 || --startupCount > 0)
        return;
    FreeAndClear(WinSockAccess);
}

std::string SocketLibraryDescription()
{
    // Empty before startup; otherwise the description the loaded library's WSAStartup wrote.
    return WinSockAccess ? WinSockAccess->WSAData().szDescription : std::string();
}

std::string SocketLibraryStatus()
{
    return WinSockAccess ? WinSockAccess->WSAData().szSystemStatus : std::string();
}

uint16_t SocketLibraryVersion()
{
    // Zero before startup; with the built-in provider, the version that was requested.
    return WinSockAccess ? WinSockAccess->WSAData().wVersion : 0;
}
