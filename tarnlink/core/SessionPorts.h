// What the connection program's session core asks of its surroundings, given by the caller: the
// socket, time and programs, the main window, and the unattended login; and the timings and texts
// the session and its command relay share.
#pragma once

#include "tarnlink/core/AutoLogin.h"
#include "tarnlink/core/TarnCommon.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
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
    // Bytes taken by SendRaw that have not gone out yet (the peer has not read them); 0 for a port
    // that sends at once.
    virtual std::size_t Unsent() const { return 0; }
};

// Time, wake-ups, programs and the removal of command files, given by the caller so tests run fast
// and exactly and can make a removal fail as no test's directory can for root. The session never
// sleeps or waits: the upload's pauses and the check's wait for "OK" end in a wake-up, and the
// window goes on with keys and painting meanwhile.
class SessionEnvironment
{
public:
    virtual ~SessionEnvironment() = default;
    virtual int64_t NowMs() = 0;
    // Calls TarnSession::Wake once, no sooner than milliseconds from now (0: once the work at hand
    // is done); a later request replaces an earlier one that has not come yet.
    virtual void WakeAfter(int milliseconds) = 0;
    // The program, its arguments (the editor's "path=" and command directory) and the working
    // directory are file names, byte for byte as the file system has them.
    virtual void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingDirectory) = 0;
    // Whether a program StartProgram started with these arguments still runs.
    virtual bool StillRunning(const std::string& /*program*/, const std::vector<std::string>& /*arguments*/)
    {
        return false;
    }
    // Removes the file at path itself (never what a link names); the error when that fails.
    virtual std::error_code RemoveFile(const std::string& path);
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
    // The relay could not write what the editor waits for: status for the status line, message
    // (UTF-8) for the user, shown once the work at hand is done.
    virtual void RelayFailed(const std::string& /*status*/, const std::string& /*message*/) {}
};

// The auto-login and Quorl step. The session calls it at these points; it sends through the
// session's LoginPort.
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
    // Each block not swallowed by a frame, after upload bytes and frames were taken out; connection
    // is the current one, if any.
    virtual void Match(std::string_view block, const TTarnSetting* connection) = 0;
    // A framed reply arrived: the login is over.
    virtual void ReplyArrived() = 0;
};

// The session as the login sees it: where it sends, and where it plugs in.
class LoginPort : public TLoginWriter
{
public:
    // The handler the session calls; none: no login.
    virtual void SetLoginHandler(LoginHandler* handler) = 0;
};

inline constexpr std::string_view kStatusConnected = "Connected.";
inline constexpr std::string_view kStatusDisconnected = "Disconnected.";
inline constexpr std::string_view kStatusNotConnected = "NOT connected.";
inline constexpr std::string_view kStatusChecking = "Checking connection...";
inline constexpr std::string_view kStatusNotRemoved = "Request not sent: cannot remove it.";
inline constexpr std::string_view kStatusNotAnswered = "Answer not written.";
inline constexpr std::string_view kCaptionGo = "&Go";
inline constexpr std::string_view kCaptionStop = "&Stop";
inline constexpr std::string_view kEditorNotRunning =
    "Scrivel Command Interface not running.\r\nExecute \"scrivel.command\" at TCL";
inline constexpr std::string_view kEditorProgram = "Scrivel";

struct SessionTuning
{
    int checkWaitMs = 5000;    // longest wait for "OK"
    int checkQuietMs = 100;    // an "OK" that ends the text counts once this long passed without more
    int uploadPauseMs = 200;   // after the upload request
    int batchPauseMs = 5;      // after each batch of 50 lines
    int uploadStallMs = 20000; // an upload with no line sent for this long is abandoned
    // A frame that grows past this is no reply (larger than any item can be): it is shown as text.
    size_t maxFrameBytes = 64u << 20;
    // While more than this waits to be sent (the server does not read), Telnet option requests get
    // no answer and the upload's next batch waits, so a server that never reads cannot make the
    // program grow.
    size_t maxUnsentBytes = 1u << 20;
    // A frame whose 16 header lines run past this is no reply either (a real header is a few short
    // names).
    size_t maxHeaderBytes = 1024;
};
