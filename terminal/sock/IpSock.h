// Start-up and shut-down of the platform's socket library for the whole process, and its error texts.
//
// The loading itself goes through a provider, so the library's order of tries, its error texts and
// its clean-up stay testable on a platform that has no sockets library to load.
#pragma once

#include "terminal/IpUtils.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// An entry point of the socket library cannot be resolved.
class EIpAccessException : public EIpBaseException
{
public:
    using EIpBaseException::EIpBaseException;
};

// A socket call failed: "WinSock Error (%d): %s, on API '%s'".
class EIpWinSockError : public EIpBaseException
{
public:
    EIpWinSockError(int32_t errorCode, std::string_view callName);
    int32_t ErrorCode() const { return errorCode_; }

private:
    int32_t errorCode_;
};

// The message for a socket error code; codes outside the library's own table get the system's text.
std::string WinSockErrorText(int32_t code);
// Names used in the socket component's error texts; empty for an unknown value.
std::string AsyncRequestName(int32_t kind);
std::string SocketEventName(int32_t event);

// Empties the holder first, then destroys what it held, so the destructor never sees itself
// still reachable through the holder.
template <typename T> void FreeAndClear(std::unique_ptr<T>& holder)
{
    std::unique_ptr<T> doomed = std::move(holder);
    doomed.reset();
}

// A lockable holder of one loaded library.
class TIpBaseAccess
{
public:
    virtual ~TIpBaseAccess() = default;
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // Non-zero while a library is loaded.
    uintptr_t Handle() const { return handle_; }

protected:
    uintptr_t handle_ = 0;

private:
    std::recursive_mutex mutex_;
};

// What "WSAStartup" fills in.
struct TWSAData
{
    uint16_t wVersion = 0;     // low byte major, high byte minor
    uint16_t wHighVersion = 0; // the same layout
    std::string szDescription;
    std::string szSystemStatus;
};

using TWSAStartupProc = int32_t (*)(uint16_t versionRequested, TWSAData* data);
using TWSACleanupProc = int32_t (*)();
using TInetNtoaProc = const char* (*)(uint32_t address); // address in network order
using TNtohsProc = uint16_t (*)(uint16_t value);

// Finds, loads and resolves a shared library by file name.
class TIpLibraryProvider
{
public:
    virtual ~TIpLibraryProvider() = default;
    virtual bool FileExists(std::string_view fileName) = 0;
    // 0 when the library cannot be loaded.
    virtual uintptr_t LoadLibrary(std::string_view fileName) = 0;
    virtual void FreeLibrary(uintptr_t handle) = 0;
    // nullptr when the library has no such entry point.
    virtual void* FindEntryPoint(uintptr_t handle, std::string_view name) = 0;
    // The platform's message for the last failed call.
    virtual std::string LastErrorText() = 0;
};

// This platform has no sockets library to load: the default provider offers "ws2_32.dll" with
// entry points that succeed, so the start-up order is kept and costs nothing.
std::unique_ptr<TIpLibraryProvider> MakeDefaultLibraryProvider();

// The socket library object: loads "ws2_32.dll" (version 2.2) or else "wsock32.dll" (1.1) and starts it.
class TIpWinSockAccess : public TIpBaseAccess
{
public:
    // Throws EIpWinSockError when "WSAStartup" fails; the library is released again first.
    explicit TIpWinSockAccess(std::unique_ptr<TIpLibraryProvider> provider);
    ~TIpWinSockAccess() override;
    TIpWinSockAccess(const TIpWinSockAccess&) = delete;
    TIpWinSockAccess& operator=(const TIpWinSockAccess&) = delete;

    const TWSAData& WSAData() const { return wsaData_; }

    TWSAStartupProc WSAStartup() { return reinterpret_cast<TWSAStartupProc>(EntryPoint("WSAStartup")); }
    TWSACleanupProc WSACleanup() { return reinterpret_cast<TWSACleanupProc>(EntryPoint("WSACleanup")); }
    TInetNtoaProc InetNtoa() { return reinterpret_cast<TInetNtoaProc>(EntryPoint("inet_ntoa")); }
    TNtohsProc Ntohs() { return reinterpret_cast<TNtohsProc>(EntryPoint("ntohs")); }
    // Any entry point by its exact name, resolved on first use and cached; throws EIpAccessException
    // "Win32 error loading '%s' pointer: %s" when it cannot be resolved (nothing is cached then).
    void* EntryPoint(const std::string& name);

private:
    void Release();

    std::unique_ptr<TIpLibraryProvider> provider_;
    TWSAData wsaData_;
    std::map<std::string, void*> entryPoints_;
};

// The process-wide socket library object: set by IpSockStartup, empty before it and after IpSockShutdown.
extern std::unique_ptr<TIpWinSockAccess> WinSockAccess;

// The started library's description, system status and version in use; empty and 0 while no
// library is started.
std::string SocketLibraryDescription();
std::string SocketLibraryStatus();
uint16_t SocketLibraryVersion();

// The unit's start-up and exit; counted, so only the first start-up and the last exit act.
void IpSockStartup(std::unique_ptr<TIpLibraryProvider> provider = MakeDefaultLibraryProvider());
void IpSockShutdown();

// Keeps the socket library started for its lifetime; the program makes one before its application
// object so the order matches the library's own unit start-up.
class TIpSockUnit
{
public:
    explicit TIpSockUnit(std::unique_ptr<TIpLibraryProvider> provider = MakeDefaultLibraryProvider())
    {
        IpSockStartup(std::move(provider));
    }
    ~TIpSockUnit() { IpSockShutdown(); }
    TIpSockUnit(const TIpSockUnit&) = delete;
    TIpSockUnit& operator=(const TIpSockUnit&) = delete;
};
