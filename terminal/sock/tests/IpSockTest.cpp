/*
 * Tests FreeAndClear, the error and name tables, and loading the socket library through a
 * replaceable provider. FakeProvider plays the platform loader: it records what is loaded and
 * freed and resolves WSAStartup and WSACleanup to plain functions. Those functions are steered by
 * file-scope globals that the fixture resets before each test. The last test covers the
 * process-wide WinSockAccess managed by IpSockStartup, IpSockShutdown and TIpSockUnit.
 */
#include "terminal/sock/IpSock.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// The destructor records whether the holder was already empty, which shows FreeAndClear resets the
// pointer before the object is deleted.
TEST(IpSock, FreeAndClearEmptiesTheHolderBeforeTheObjectGoes)
{
    struct Watched
    {
        std::unique_ptr<Watched>* holder;
        bool* sawEmpty;
        ~Watched() { *sawEmpty = *holder == nullptr; }
    };
    std::unique_ptr<Watched> holder;
    FreeAndClear(holder); // nothing held: nothing happens
    bool sawEmpty = false;
    holder = std::make_unique<Watched>(Watched{&holder, &sawEmpty});
    FreeAndClear(holder);
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(holder, nullptr);
}

TEST(IpSock, ErrorTextsAndNames)
{
    EXPECT_EQ(WinSockErrorText(10109), "Type not found");
    EXPECT_EQ(WinSockErrorText(11011), "Rejected for administrative reasons - bad credentials");
    // Codes outside the table still get some non-empty text, while unlisted request and event
    // numbers get empty names.
    EXPECT_FALSE(WinSockErrorText(12345).empty());
    EXPECT_EQ(EIpWinSockError(10092, "WSAStartup").what(),
              std::string("WinSock Error (10092): WinSock DLL version not supported, on API 'WSAStartup'"));
    EXPECT_EQ(EIpWinSockError(10061, "connect").ErrorCode(), 10061);
    EXPECT_EQ(AsyncRequestName(2), "WsaAsyncGetServByName");
    EXPECT_EQ(AsyncRequestName(4), "");
    EXPECT_EQ(SocketEventName(32), "Fd_Close");
    EXPECT_EQ(SocketEventName(3), "");
}

namespace {

// File-scope globals, because the fake entry points are plain functions with no object to keep
// state in.
int32_t startupResult = 0;
uint16_t startupVersion = 0;
int cleanupCalls = 0;

// Records the requested version and echoes it into wVersion, so tests can see which version was
// asked for. The return value acts as the start-up error code.
int32_t FakeStartup(uint16_t version, TWSAData* data)
{
    startupVersion = version;
    data->wVersion = version;
    return startupResult;
}

int32_t FakeCleanup()
{
    ++cleanupCalls;
    return 0;
}

// Pretends to be the platform's loader with the given library files present.
struct FakeProvider : TIpLibraryProvider
{
    std::set<std::string> present;
    std::vector<std::string>* loaded;
    std::vector<uintptr_t>* freed;
    FakeProvider(std::set<std::string> files, std::vector<std::string>* l, std::vector<uintptr_t>* f)
        : present(std::move(files)), loaded(l), freed(f)
    {}
    bool FileExists(std::string_view name) override { return present.count(std::string(name)) > 0; }
    // Every load returns handle 7, so the freed list shows whether the loaded library was
    // released.
    uintptr_t LoadLibrary(std::string_view name) override
    {
        loaded->push_back(std::string(name));
        return 7;
    }
    void FreeLibrary(uintptr_t handle) override { freed->push_back(handle); }
    // Only the two start-up names resolve; any other name gives null.
    void* FindEntryPoint(uintptr_t, std::string_view name) override
    {
        if (name == "WSAStartup")
            return reinterpret_cast<void*>(&FakeStartup);
        if (name == "WSACleanup")
            return reinterpret_cast<void*>(&FakeCleanup);
        return nullptr;
    }
    std::string LastErrorText() override { return "not there"; }
};

class SocketLibrary : public ::testing::Test
{
protected:
    // The globals outlive each test, so they are reset here.
    void SetUp() override
    {
        startupResult = 0;
        startupVersion = 0;
        cleanupCalls = 0;
    }
    std::unique_ptr<FakeProvider> Provider(std::set<std::string> files)
    {
        return std::make_unique<FakeProvider>(std::move(files), &loaded, &freed);
    }
    std::vector<std::string> loaded;
    std::vector<uintptr_t> freed;
};

} // namespace

// With both files present, ws2_32.dll is loaded and version 0x0202 requested. Leaving the scope
// runs cleanup once and frees handle 7.
TEST_F(SocketLibrary, PrefersWinSock2AndStopsAtExit)
{
    {
        TIpWinSockAccess access(Provider({"ws2_32.dll", "wsock32.dll"}));
        EXPECT_EQ(access.Handle(), 7u);
        EXPECT_EQ(startupVersion, 0x0202);
        EXPECT_EQ(loaded, std::vector<std::string>{"ws2_32.dll"});
    }
    EXPECT_EQ(cleanupCalls, 1);
    EXPECT_EQ(freed, std::vector<uintptr_t>{7});
}

TEST_F(SocketLibrary, FallsBackToWinSock1)
{
    TIpWinSockAccess access(Provider({"wsock32.dll"}));
    EXPECT_EQ(startupVersion, 0x0101);
    EXPECT_EQ(access.WSAData().wVersion, 0x0101);
}

// With no library, construction does not throw and leaves handle 0. The first entry-point lookup
// throws, and its message ends in LastErrorText. Nothing was started, so nothing is cleaned up or
// freed.
TEST_F(SocketLibrary, NoLibraryStartsQuietlyAndFailsOnFirstUse)
{
    {
        TIpWinSockAccess access(Provider({}));
        EXPECT_EQ(access.Handle(), 0u);
        try {
            access.EntryPoint("inet_ntoa");
            FAIL() << "no exception";
        } catch (const EIpAccessException& e) {
            EXPECT_EQ(std::string(e.what()), "Win32 error loading 'inet_ntoa' pointer: not there");
        }
    }
    EXPECT_EQ(cleanupCalls, 0);
    EXPECT_TRUE(freed.empty());
}

// A non-zero start-up result makes the constructor throw EIpWinSockError, yet the loaded library
// is still freed.
TEST_F(SocketLibrary, FailedStartupRaisesAndReleasesTheLibrary)
{
    startupResult = 10092;
    try {
        TIpWinSockAccess access(Provider({"ws2_32.dll"}));
        FAIL() << "no exception";
    } catch (const EIpWinSockError& e) {
        EXPECT_EQ(e.ErrorCode(), 10092);
        EXPECT_EQ(std::string(e.what()),
                  "WinSock Error (10092): WinSock DLL version not supported, on API 'WSAStartup'");
    }
    EXPECT_EQ(freed, std::vector<uintptr_t>{7});
}

// Start-ups are counted: a second start-up followed by one shutdown keeps the access alive, and
// only the unit's end releases it, with one cleanup. A failed start-up leaves no access behind.
TEST_F(SocketLibrary, UnitStartupIsCountedAndFailureLeavesNothing)
{
    {
        TIpSockUnit unit(Provider({"ws2_32.dll"}));
        ASSERT_NE(WinSockAccess, nullptr);
        IpSockStartup(Provider({"ws2_32.dll"})); // a second start-up changes nothing
        IpSockShutdown();
        EXPECT_NE(WinSockAccess, nullptr);
    }
    EXPECT_EQ(WinSockAccess, nullptr);
    EXPECT_EQ(cleanupCalls, 1);

    startupResult = 10091;
    EXPECT_THROW(IpSockStartup(Provider({"ws2_32.dll"})), EIpWinSockError);
    EXPECT_EQ(WinSockAccess, nullptr);
    startupResult = 0;
    IpSockStartup(); // the default provider starts without a library file
    EXPECT_NE(WinSockAccess, nullptr);
    IpSockShutdown();
    EXPECT_EQ(WinSockAccess, nullptr);
}
