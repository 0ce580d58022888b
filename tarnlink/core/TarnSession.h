// The connection program's session without a display: Go/Stop, the connect and disconnect
// reactions, the data handler every received block passes through, "Launch &Editor" and the shrink
// state; the command relay (CommandRelay) rides on it. Raw socket bytes and timer ticks come in;
// socket writes, files, status texts and window requests go out through the interfaces of
// SessionPorts.h. Everything runs on one thread; received blocks are handled strictly one at a
// time, in order.
#pragma once

#include "tarnlink/core/CommandRelay.h"
#include "tarnlink/core/SessionPorts.h"
#include "tarnlink/core/TarnCommon.h"
#include "tarnlink/core/TelnetClient.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class TarnSession : public LoginPort, private CommandRelay::Link
{
public:
    // exeDirectory: the program's directory, where the command directories and the editor live.
    TarnSession(SessionPort& port, SessionEnvironment& environment, SessionView& view,
                std::string exeDirectory = ProgramDirectory(), SessionTuning tuning = {});

    // The connection the next Go opens; none: Go does nothing.
    void SetCurrentConnection(std::optional<TTarnSetting> connection);
    const TTarnSetting* CurrentConnection() const override;
    void SetLoginHandler(LoginHandler* handler) override { login_ = handler; }
    // The "&Shrink On Svc Connect" menu check.
    void SetShrinkOnSvcConnect(bool on) { shrinkOnSvcConnect_ = on; }
    // The "&Launch Editor on Connect" menu check.
    void SetLaunchOnConnect(bool on) { launchOnConnect_ = on; }

    // "&Go"/"&Stop".
    void GoStop();
    // The port's reports.
    void OnConnected();
    void OnConnectFailed(const std::string& message);
    void OnDisconnected();
    // Raw bytes from the socket; the data handler runs for each block of data in them.
    void Receive(std::string_view bytes);
    // The 500 ms timer.
    void Tick();
    // The wake-up asked for through SessionEnvironment::WakeAfter.
    void Wake() { relay_.Wake(); }
    // The port cannot take more: the server has left too much unread. The session is closed and the
    // user told so.
    void OnPeerNotReading();

    // Sends without a line end / followed by CR LF; dropped while not connected.
    void Write(std::string_view text) override;
    void WriteLn(std::string_view text) override;
    // One typed character (the CR rule of the Telnet client).
    void SendChar(char c);
    // What the terminal window sends besides typed characters: its answers to the host's questions
    // and the bytes of special and mapped keys. Dropped, as the Telnet answers are, while the server
    // leaves too much unread: a server that keeps asking and never reads cannot make the program grow.
    void WriteFromTerminal(std::string_view bytes);
    bool Connected() const override { return port_.Connected(); }
    std::size_t Unsent() const override { return port_.Unsent(); }

    // "Launch &Editor".
    void LaunchEditor();
    // "&Reset Upload".
    void ResetUpload() { relay_.ResetUpload(); }
    // "&Full Size" and disconnect.
    void RestoreWindowSize();
    bool IsShrunk() const { return isShrunk_; }

    // exeDirectory + escaped connection name + "/"; empty without a connection.
    std::string CommandDirectory() const override;
    bool CommandProgramRunning() const { return commandProgramRunning_; }
    bool Uploading() const { return relay_.Uploading(); }
    bool FrameOpen() const { return relay_.FrameOpen(); }

    bool Checking() const { return relay_.Checking(); }

    // The data handler for one block of data (Telnet already removed); Receive calls it.
    void HandleBlock(std::string block);
    // Relays every waiting ".cmd"; Tick calls it.
    void ScanCommandFiles() { relay_.ScanCommandFiles(); }

private:
    // A framed reply arrived: the command program runs.
    void ReplyArrived() override;
    // The editor program and its arguments for this connection's command directory.
    std::string EditorProgram() const;
    std::vector<std::string> EditorArguments() const;

    SessionPort& port_;
    SessionEnvironment& env_;
    SessionView& view_;
    std::string exeDirectory_;
    size_t maxUnsentBytes_;
    TelnetClient telnet_;
    std::optional<TTarnSetting> current_;
    LoginHandler* login_ = nullptr;

    bool connecting_ = false;
    bool wasConnected_ = false;
    bool commandProgramRunning_ = false;
    bool shrinkOnSvcConnect_ = false;
    bool launchOnConnect_ = true;
    bool isShrunk_ = false;

    std::deque<std::string> pendingBlocks_;
    bool handlingBlocks_ = false;

    CommandRelay relay_;
};
