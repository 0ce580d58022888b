/*
 * Loads a socket library through a TIpLibraryProvider and resolves its functions by name. The
 * TIpWinSockAccess constructor tries the files of kLibraryChoices and starts the first one that
 * loads. EntryPoint then looks each function up under the access lock and caches its address until
 * Release. IpSockStartup and IpSockShutdown count calls around one global WinSockAccess, which the
 * SocketLibrary queries read.
 */
#include "terminal/IpSock.h"

#include <arpa/inet.h>

std::unique_ptr<TIpWinSockAccess> WinSockAccess;

namespace {

struct LibraryChoice
{
    const char* fileName;
    uint16_t version;
};

// Tried from the last row to the first.
constexpr LibraryChoice kLibraryChoices[] = {{"wsock32.dll", 0x0101}, {"ws2_32.dll", 0x0202}};

// Echoes the requested version, reports 0x0202 as the highest, and returns 0, which the
// constructor takes as success.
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
const char* BuiltInInetNtoa(uint32_t address)
{
    // One buffer per thread: the returned text stays valid until the same thread calls again.
    thread_local char text[INET_ADDRSTRLEN];
    in_addr in{};
    in.s_addr = address;
    return inet_ntop(AF_INET, &in, text, sizeof text);
}

class BuiltInProvider : public TIpLibraryProvider
{
public:
    // Only ws2_32.dll exists; it loads as handle 1 and anything else as 0, which the constructor
    // skips.
    bool FileExists(std::string_view fileName) override { return fileName == "ws2_32.dll"; }
    uintptr_t LoadLibrary(std::string_view fileName) override { return FileExists(fileName) ? 1 : 0; }
    void FreeLibrary(uintptr_t) override {}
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
    std::string LastErrorText() override { return "The specified procedure could not be found"; }
};

int startupCount = 0;

} // namespace

std::unique_ptr<TIpLibraryProvider> MakeDefaultLibraryProvider()
{
    return std::make_unique<BuiltInProvider>();
}

TIpWinSockAccess::TIpWinSockAccess(std::unique_ptr<TIpLibraryProvider> provider)
    : provider_(std::move(provider))
{
    // With the built-in provider, row 1 (ws2_32.dll, version 0x0202) is found and started, so row
    // 0 is never tried.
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
            result = WSAStartup()(choice.version, &wsaData_);
        } catch (...) {
            // A startup call that throws also frees the library before the exception goes on.
            Release();
            throw;
        }
        if (result == 0)
            return;
        // A constructor that throws runs no destructor: give the library back here.
        Release();
        throw EIpWinSockError(result, "WSAStartup");
    }
}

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

void TIpWinSockAccess::Release()
{
    if (handle_ != 0)
        provider_->FreeLibrary(handle_);
    handle_ = 0;
    // Cached addresses point into the freed library, so they go with it.
    entryPoints_.clear();
}

void* TIpWinSockAccess::EntryPoint(const std::string& name)
{
    Lock();
    // Its destructor unlocks on each return and on the throw below.
    struct Unlocker
    {
        TIpBaseAccess& access;
        ~Unlocker() { access.Unlock(); }
    } unlocker{*this};
    auto found = entryPoints_.find(name);
    if (found != entryPoints_.end())
        return found->second;
    void* address = handle_ != 0 ? provider_->FindEntryPoint(handle_, name) : nullptr;
    // A failed lookup is not cached, so the next call asks the provider again.
    if (address == nullptr)
        throw EIpAccessException("Win32 error loading '" + name + "' pointer: " + provider_->LastErrorText());
    entryPoints_.emplace(name, address);
    return address;
}

void IpSockStartup(std::unique_ptr<TIpLibraryProvider> provider)
{
    // Only the first call builds WinSockAccess, and the provider of any later call is discarded; a
    // failed build sets the count back to zero so the next call tries again.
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
    // A shutdown with the count at zero changes nothing; the one that brings it to zero hands
    // WinSockAccess to FreeAndClear.
    if (startupCount == 0 || --startupCount > 0)
        return;
    FreeAndClear(WinSockAccess);
}

std::string SocketLibraryDescription()
{
    // Empty, or 0 for the version, while no WinSockAccess exists, as before the first
    // IpSockStartup.
    return WinSockAccess ? WinSockAccess->WSAData().szDescription : std::string();
}

std::string SocketLibraryStatus()
{
    return WinSockAccess ? WinSockAccess->WSAData().szSystemStatus : std::string();
}

uint16_t SocketLibraryVersion()
{
    return WinSockAccess ? WinSockAccess->WSAData().wVersion : 0;
}
