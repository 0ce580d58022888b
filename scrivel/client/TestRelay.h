// A test stand-in for the connection program: watches a command directory and relays each ".cmd"
// to the D3 stand-in, either over a real loopback Telnet session (the default) or straight into the
// stand-in's command program. Response and transfer files come back as the connection program
// writes them.
#pragma once

#include "Database.h"
#include "TelnetSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct TestRelayOptions
{
    enum class Link
    {
        Socket,
        InProcess
    };
    Link link = Link::Socket;
    // The stand-in's behaviour (login, Quorl, faults); the relay logs in as these say. The in-process
    // link uses only the account: it has no session for the faults or the check to act on.
    d3sim::ServerOptions server;
    // Sends the check "Scrivel.command" before each scan and waits for "OK".
    bool checkCommandProgram = false;
    // Longest wait for one reply or prompt, in ms.
    int replyTimeoutMs = 5000;
};

class TestRelay
{
public:
    // Starts the stand-in on 127.0.0.1 (Socket link), logs in and starts the command program.
    // Throws std::runtime_error when that fails.
    TestRelay(d3sim::Database& database, std::string commandDirectory, TestRelayOptions options = {});
    ~TestRelay();
    TestRelay(const TestRelay&) = delete;
    TestRelay& operator=(const TestRelay&) = delete;

    // Relays every waiting ".cmd" on the caller's thread, waiting for each reply; returns how many
    // were handled. Safe to call from a test's fake sleep.
    int ScanOnce();
    // Scans on a thread of its own every intervalMs until Stop.
    void Start(int intervalMs = 20);
    void Stop();

    // The stand-in's port; 0 for the in-process link.
    int Port() const;
    // The terminal type the stand-in recorded (Socket link).
    std::string TerminalType() const;
    // Text of the session outside framed replies, as a terminal would show it.
    std::string SessionText() const;

    struct Link;

private:
    std::unique_ptr<Link> link_;
    std::mutex scanMutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
