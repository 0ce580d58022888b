// The connection program's session without a display: Go/Stop, the connect and disconnect
// reactions, the data handler every received block passes through, the command relay with its
// check and upload, the reply handler that writes response files, "Launch &Editor", and the
// shrink state. Raw socket bytes and timer ticks come in; socket writes, files, status texts and
// window requests go out through the three interfaces below. Everything runs on one thread;
// received blocks are handled strictly one at a time, in order.
#pragma once

#include "TarnCommon.h"
#include "TelnetClient.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The socket side, given by the caller (a QTcpSocket in the program, a fake or a loopback socket
// in tests).
class SessionPort
{
public:
    virtual ~SessionPort() = default;
    virtual bool Connected() const = 0;
    // Starts connecting (10 s time-out); the outcome comes back as TarnSession::OnConnected or
    // OnConnectFailed.
    virtual void Connect(const std::string& host, int port) = 0;
    // Closes the connection; TarnSession::OnDisconnected follows, at once or later.
    virtual void Disconnect() = 0;
    // Bytes exactly as they go on the wire.
    virtual void SendRaw(std::string_view bytes) = 0;
};

// Time, waiting and programs, given by the caller so tests run fast and exactly.
class SessionEnvironment
{
public:
    virtual ~SessionEnvironment() = default;
    virtual int64_t NowMs() = 0;
    virtual void Sleep(int milliseconds) = 0;
    // Lets received data in while the relay's check waits for "OK".
    virtual void ProcessEvents() = 0;
    virtual void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingDirectory) = 0;
};

// What the session asks of the main window. Every request does nothing unless overridden.
class SessionView
{
public:
    virtual ~SessionView() = default;
    // Panel 1: the command-program check; panel 2: the session and the upload.
    virtual void SetStatus(int /*panel*/, const std::string& /*text*/) {}
    // "&Go" or "&Stop".
    virtual void SetGoCaption(const std::string& /*caption*/) {}
    virtual void SetLaunchEditorEnabled(bool) {}
    virtual void SetConnectionBoxEnabled(bool) {}
    virtual void ShowTerminalTab() {}
    // Received text for the terminal window.
    virtual void WriteTerminal(std::string_view /*text*/) {}
    virtual void SetTerminalEnabled(bool) {}
    virtual void FocusTerminal() {}
    virtual void ToggleActivityLamp() {}
    // Back to the panel's colour.
    virtual void ResetActivityLamp() {}
    // The Connections tab's profile box takes the connection box's index.
    virtual void SyncProfileBox() {}
    // Text as shown, for the capture file when "Capture Text" is on.
    virtual void CaptureText(std::string_view /*text*/) {}
    virtual void ShrinkToTerminal() {}
    virtual void RestoreWindowSize() {}
    // A notice the user confirms ("Launch &Editor" before the command program answered).
    virtual void ShowMessage(const std::string& /*text*/) {}
    // A failure shown as an error box (a connect that failed).
    virtual void ShowError(const std::string& /*text*/) {}
};

// The auto-login and Quorl step. The session calls it at these points; its owner sends through
// TarnSession::Write and WriteLn.
class LoginHandler
{
public:
    virtual ~LoginHandler() = default;
    // Go, before connecting: the Quorl version to wait for.
    virtual void BeforeConnect(const TTarnSetting& connection) = 0;
    // The connected reaction: the ONCONNECT text goes out, the accumulator is emptied.
    virtual void Connected(const TTarnSetting& connection) = 0;
    // The connect reaction: the pending actions.
    virtual void ConnectReaction(const TTarnSetting& connection) = 0;
    // Each block not swallowed by a frame, after upload bytes and frames were taken out.
    virtual void Match(std::string_view block) = 0;
    // A framed reply arrived: the login is over.
    virtual void ReplyArrived() = 0;
};

inline constexpr std::string_view kStatusConnected = "Connected.";
inline constexpr std::string_view kStatusDisconnected = "Disconnected.";
inline constexpr std::string_view kStatusNotConnected = "NOT connected.";
inline constexpr std::string_view kStatusChecking = "Checking connection...";
inline constexpr std::string_view kCaptionGo = "&Go";
inline constexpr std::string_view kCaptionStop = "&Stop";
inline constexpr std::string_view kEditorNotRunning =
    "Scrivel Command Interface not running.\r\nExecute \"scrivel.command\" at TCL";
inline constexpr std::string_view kEditorProgram = "Scrivel";

struct SessionTuning
{
    int checkWaitMs = 5000;    // longest wait for "OK"
    int checkPollMs = 10;      // the check's polling step
    int uploadPauseMs = 200;   // after the upload request
    int batchPauseMs = 5;      // after each batch of 50 lines
    int uploadStallMs = 20000; // an upload with no line sent for this long is abandoned
    // A frame that grows past this is no reply (larger than any item can be): it is shown as text.
    size_t maxFrameBytes = 64u << 20;
};

class TarnSession
{
public:
    // exeDirectory: the program's directory, where the command directories and the editor live.
    TarnSession(SessionPort& port, SessionEnvironment& environment, SessionView& view,
                std::string exeDirectory = ProgramDirectory(), SessionTuning tuning = {});

    // The connection the next Go opens; none: Go does nothing.
    void SetCurrentConnection(std::optional<TTarnSetting> connection);
    const TTarnSetting* CurrentConnection() const;
    void SetLoginHandler(LoginHandler* handler) { login_ = handler; }
    // The "&Shrink On Svc Connect" menu check.
    void SetShrinkOnSvcConnect(bool on) { shrinkOnSvcConnect_ = on; }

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

    // Sends without a line end / followed by CR LF; dropped while not connected.
    void Write(std::string_view text);
    void WriteLn(std::string_view text);
    // One typed character (the CR rule of the Telnet client).
    void SendChar(char c);
    bool Connected() const { return port_.Connected(); }

    // "Launch &Editor".
    void LaunchEditor();
    // "&Reset Upload".
    void ResetUpload();
    // "&Full Size" and disconnect.
    void RestoreWindowSize();
    bool IsShrunk() const { return isShrunk_; }

    // exeDirectory + escaped connection name + "/"; empty without a connection.
    std::string CommandDirectory() const;
    bool CommandProgramRunning() const { return commandProgramRunning_; }
    bool Uploading() const { return uploading_; }
    bool FrameOpen() const { return frameOpen_; }

    // The data handler for one block of data (Telnet already removed); Receive calls it.
    void HandleBlock(std::string block);
    // Relays every waiting ".cmd"; Tick calls it.
    void ScanCommandFiles();

private:
    void HandleServiceReply(std::string_view reply);
    void HandleUploadBytes(std::string& block);
    void NoteCheckAnswer(std::string_view text);
    bool StartUpload(const std::string& name, const std::string& packet, const std::string& item);
    void SendUploadLines();
    void FinishUpload(bool accepted);
    void Respond(const std::string& name, std::string_view text);
    void DeleteCommandFiles();
    std::vector<std::string> WaitingCommandFiles() const;

    SessionPort& port_;
    SessionEnvironment& env_;
    SessionView& view_;
    std::string exeDirectory_;
    SessionTuning tuning_;
    TelnetClient telnet_;
    std::optional<TTarnSetting> current_;
    LoginHandler* login_ = nullptr;

    bool connecting_ = false;
    bool wasConnected_ = false;
    bool commandProgramRunning_ = false;
    bool shrinkOnSvcConnect_ = false;
    bool isShrunk_ = false;

    std::deque<std::string> pendingBlocks_;
    bool handlingBlocks_ = false;
    bool frameOpen_ = false;
    std::string replyAccumulator_;

    int checkState_ = 0; // 0 idle, 1 waiting for "OK", 2 "OK" seen
    std::string checkLine_;
    bool scanning_ = false;

    bool uploading_ = false;
    std::deque<std::string> uploadLines_;
    std::string savedCommand_;
    int64_t lastUploadSend_ = 0;
};
