// The connection program's relay as tests and the benchmark run it: the real session core on a
// plain loopback socket to a Telnet server (the D3 stand-in), without Qt. It logs in, starts the
// command program and then relays the command directory each time it is stepped.
#pragma once

#include "TarnSession.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct LoopbackOptions
{
    // Quicker pauses than the program's, so tests do not sit in sleeps; the check keeps its 5 s.
    SessionTuning tuning{.uploadPauseMs = 0, .batchPauseMs = 0};
    bool scrivelCheck = false;
    // Longest wait for a prompt while logging in, in ms.
    int promptTimeoutMs = 5000;
    // Before the command program starts: each prompt awaited in turn and answered with its line
    // and Enter, as a user logs in.
    std::vector<std::pair<std::string, std::string>> login;
};

class LoopbackRelay
{
public:
    // programDirectory holds the command directory "<programDirectory>Local/". Connects to
    // 127.0.0.1:port, logs in and starts the command program; throws std::runtime_error on failure.
    LoopbackRelay(int port, std::string programDirectory, LoopbackOptions options = {});
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    // The command directory, with a trailing "/".
    std::string CommandDirectory() const;
    // One timer tick, then whatever the server sends within waitMs.
    void Step(int waitMs = 20);
    // Reads and handles received data until done() holds or timeoutMs pass; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
    // Text shown in the terminal so far.
    const std::string& TerminalText() const;
    // Raw bytes sent so far (negotiation answers included).
    const std::string& SentBytes() const;
    TarnSession& Session();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
