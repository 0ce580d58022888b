// The connection program's relay as tests and the benchmark run it: the real session core on a
// plain loopback socket to a Telnet server (the D3 stand-in), without Qt. The caller logs in and
// starts the command program as a user types; then each step relays the command directory.
#pragma once

#include "tarnlink/core/TarnSession.h"

#include <functional>
#include <memory>
#include <string>

struct LoopbackOptions
{
    // Quicker pauses than the program's, so tests do not sit in sleeps; the check keeps its 5 s.
    SessionTuning tuning{.uploadPauseMs = 0, .batchPauseMs = 0};
    bool scrivelCheck = false;
    // Longest wait for a prompt or the command program's first reply, in ms.
    int promptTimeoutMs = 5000;
};

class LoopbackRelay
{
public:
    // The command directory is programDirectory + the escaped connection name + "/". Connects to
    // 127.0.0.1:port; throws std::runtime_error when that fails.
    LoopbackRelay(int port, std::string programDirectory, std::string connectionName = "Local",
                  LoopbackOptions options = {});
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    // Waits for text to be shown after what the last Expect found; returns the text shown so far.
    // Throws std::runtime_error on time-out.
    std::string Expect(const std::string& text);
    // Types line and Enter.
    void Type(const std::string& line);
    // Waits for the TCL prompt, types "scrivel.command" and waits for its first reply.
    void StartCommandProgram();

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
    int promptTimeoutMs_ = 5000;
    size_t expectFrom_ = 0;
};
