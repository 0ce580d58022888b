// Fakes for driving the session core without a socket or a window: a port that records what
// goes on the wire, a clock that only moves when told, and a view that records every request.
#pragma once

#include "tarnlink/core/TarnSession.h"
#include "tests/support/TempDirectory.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class FakePort : public SessionPort
{
public:
    bool connected = false;
    std::string wire; // everything sent, raw
    std::vector<std::string> connects;
    std::function<void()> onConnect;

    bool Connected() const override { return connected; }
    void Connect(const std::string& host, int port) override
    {
        connects.push_back(host + ":" + std::to_string(port));
        if (onConnect)
            onConnect();
    }
    void Disconnect() override { connected = false; }
    void SendRaw(std::string_view bytes) override { wire.append(bytes); }
    std::size_t unsent = 0; // what the server has not read, as the test says
    std::size_t Unsent() const override { return unsent; }
    std::string TakeWire() { return std::exchange(wire, {}); }
};

class FakeEnvironment : public SessionEnvironment
{
public:
    int64_t now = 1000;
    std::vector<int> wakes;        // every wake-up asked for, in ms
    std::optional<int64_t> wakeAt; // the one pending
    struct Start
    {
        std::string program;
        std::vector<std::string> arguments;
        std::string directory;
    };
    std::vector<Start> started;

    int64_t NowMs() override { return now; }
    void WakeAfter(int milliseconds) override
    {
        wakes.push_back(milliseconds);
        wakeAt = now + milliseconds;
    }
    void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory) override
    {
        started.push_back({program, arguments, directory});
    }
    // Files that cannot be removed, by path, and why: as an immutable file or a directory that does
    // not allow it would refuse (neither stops root, who runs the tests in CI).
    std::map<std::string, std::errc> unremovable;
    std::error_code RemoveFile(const std::string& path) override
    {
        if (const auto found = unremovable.find(path); found != unremovable.end())
            return std::make_error_code(found->second);
        return SessionEnvironment::RemoveFile(path);
    }
    // Programs started here run until a test ends them.
    bool startedStillRun = true;
    bool StillRunning(const std::string& program, const std::vector<std::string>& arguments) override
    {
        return startedStillRun && std::any_of(started.begin(), started.end(), [&](const Start& start) {
                   return start.program == program && start.arguments == arguments;
               });
    }
};

class RecordingView : public SessionView
{
public:
    std::map<int, std::string> status;
    std::string caption;
    std::string terminal;
    std::string captured;
    std::vector<std::string> events; // requests without text, in order
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> relayFailures; // status, message

    void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
    void SetGoCaption(const std::string& text) override { caption = text; }
    void WriteTerminal(std::string_view text) override { terminal.append(text); }
    void CaptureText(std::string_view text) override { captured.append(text); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowError(const std::string& text) override { messages.push_back("error: " + text); }
    void RelayFailed(const std::string& text, const std::string& message) override
    {
        relayFailures.emplace_back(text, message);
    }
    void FocusTerminal() override { events.push_back("focus"); }
    void ShrinkToTerminal() override { events.push_back("shrink"); }
    void RestoreWindowSize() override { events.push_back("restore"); }
    void ShowTerminalTab() override { events.push_back("terminal tab"); }
};

// A session on the profile "Prod" (HOST d3host) in a directory of its own, connected.
class SessionTest : public ::testing::Test
{
protected:
    explicit SessionTest(SessionTuning tuning = {}) : session(port, env, view, dir.Path(), tuning)
    {
        TTarnSetting profile("Prod", dir.Path());
        profile.SetHost("d3host");
        session.SetCurrentConnection(profile);
        std::filesystem::create_directories(Commands());
        port.connected = true;
        session.OnConnected();
    }

    std::string Commands() const { return dir.Path() + "Prod/"; }
    void WriteCommand(const std::string& name, const std::string& content)
    {
        WriteWhole(Commands() + name + ".cmd", content);
    }
    std::string Response(const std::string& name) const { return ReadWhole(Commands() + name + ".resp"); }
    // The clock moves to the pending wake-up, which comes; false when none was pending.
    bool WakeUp()
    {
        if (!env.wakeAt)
            return false;
        env.now = std::max(env.now, *env.wakeAt);
        env.wakeAt.reset();
        session.Wake();
        return true;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Commands() + name); }
    // The first reply marks the command program as running.
    void StartCommandProgram() { session.HandleBlock(Frame("6.8", "", {})); }

    // A framed reply with the kind in line 1 and the request name in line 15.
    static std::string Frame(const std::string& kind, const std::string& name,
                             const std::vector<std::string>& body)
    {
        std::vector<std::string> lines(16);
        lines[0] = "\x9F";
        lines[1] = kind;
        lines[15] = name;
        lines.insert(lines.end(), body.begin(), body.end());
        std::string frame;
        for (size_t i = 0; i < lines.size(); ++i)
            frame += (i ? "\x03" : "") + lines[i];
        return frame + "\x9B";
    }

    TempDirectory dir;
    FakePort port;
    FakeEnvironment env;
    RecordingView view;
    TarnSession session;
};
