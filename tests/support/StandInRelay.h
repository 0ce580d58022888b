// The D3 stand-in on 127.0.0.1 with the connection program's real relay logged in to it: what the
// editor's tests run against. Each scan steps the relay once; Start scans on a thread of its own.
// The in-process link skips the socket and serves the directory straight from the command program.
#pragma once

#include "d3sim/Database.h"
#include "d3sim/TelnetSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct StandInRelayOptions
{
    enum class Link
    {
        Socket,
        InProcess
    };
    Link link = Link::Socket;
    // The stand-in's behaviour (login, Quorl, faults); the relay logs in as these say. The
    // in-process link uses only the account.
    d3sim::ServerOptions server;
    // The relay checks for the command program before relaying.
    bool checkCommandProgram = false;
    // Longest wait for a prompt, and for the check's "OK", in ms.
    int replyTimeoutMs = 5000;
};

class StandInRelay
{
public:
    // Starts the stand-in, connects, logs in and starts the command program; throws
    // std::runtime_error when that fails.
    StandInRelay(d3sim::Database& database, std::string commandDirectory, StandInRelayOptions options = {});
    ~StandInRelay();
    StandInRelay(const StandInRelay&) = delete;
    StandInRelay& operator=(const StandInRelay&) = delete;

    // One relay step on the caller's thread (the timer's tick, then what the server sends within
    // a few ms). Safe to call from a test's fake sleep.
    void ScanOnce();
    // Steps on a thread of its own until Stop.
    void Start();
    void Stop();

    // The terminal type the stand-in recorded.
    std::string TerminalType() const;
    // What the relay showed in its terminal.
    std::string SessionText() const;

    struct Link;

private:
    std::unique_ptr<Link> link_;
    mutable std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
