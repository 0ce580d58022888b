// One Telnet session of the stand-in: option negotiation, optional Quorl challenge and login, the
// TCL prompt, and the command program once the user starts it. Works on bytes only, so it runs the
// same behind a socket and in a test.
#pragma once

#include "d3sim/CommandProgram.h"
#include "d3sim/Database.h"
#include "protocol/TelnetCodec.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace d3sim {

// Switches that make the stand-in misbehave, for fault tests.
struct Faults
{
    bool noOk = false;          // the check "Scrivel.command" gets no "OK"
    bool refuseUploads = false; // every upload ends with 0x05
    int replyDelayMs = 0;       // pause before each framed reply
    bool splitFrames = false;   // framed replies go out in small pieces
    bool dropMidUpload = false; // the connection closes after the upload's first item line
    bool echoInput = false;     // the command program echoes what it reads
};

struct ServerOptions
{
    int port = 0;              // 0 picks a free port
    std::string account;       // the TCL account; empty: the database's first account
    std::string loginUser;     // empty: no login prompt
    std::string loginPassword; // asked for when not empty
    int quorlVersion = 0;      // 0: no challenge; 1 or 2
    std::string quorlPhrase;   // for version 2
    Faults faults;
};

// Where a session's output goes.
class SessionOutput
{
public:
    virtual ~SessionOutput() = default;
    virtual void Send(std::string_view bytes) = 0;
    virtual void Pause(int milliseconds) = 0;
    virtual void Close() = 0;
};

inline constexpr char kTclPrompt[] = ":";

class TelnetSession : private telnet::DecoderEvents
{
public:
    // clock gives the challenge's time stamp "HH:MM:SS"; the local time when not given.
    TelnetSession(Database& database, ServerOptions options, SessionOutput& output,
                  std::function<std::string()> clock = {});
    ~TelnetSession();

    // Sends the option negotiation and the first prompt.
    void Start();
    void Receive(std::string_view bytes);

    const std::string& TerminalType() const { return terminalType_; }
    bool CommandProgramRunning() const { return state_ == State::CommandProgram; }
    bool Closed() const { return state_ == State::Closed; }

private:
    enum class State
    {
        Quorl,
        LoginUser,
        LoginPassword,
        Tcl,
        CommandProgram,
        Closed
    };
    struct Upload;

    void ReceiveData(char c);
    // True while c belongs to a key's escape sequence typed at a prompt.
    bool PassOverKeySequence(char c);
    void OnData(std::string_view data) override;
    void OnOption(unsigned char command, unsigned char option) override;
    void OnSubnegotiation(std::string_view payload) override;
    void HandleLine(const std::string& line);
    void HandleTclLine(const std::string& line);
    void HandleProgramInput();
    bool HandleUploadLine(const std::string& line);
    // Sends 0x05 and forgets the upload; true (the session goes on).
    bool RefuseUpload();
    void DropOverlongInput();
    void SendReply(const Reply& reply);
    void SendText(std::string_view text);
    void Prompt();
    void Close();
    // Output waits in pending_ until the block read has been handled (or a pause or close comes).
    void Emit(std::string_view bytes);
    void Flush();

    ServerOptions options_;
    SessionOutput& output_;
    std::function<std::string()> clock_;
    State state_ = State::Tcl;
    telnet::Decoder decoder_;
    std::string terminalType_;
    unsigned char usEnabled_[256] = {};
    unsigned char himEnabled_[256] = {};
    std::string line_;
    bool afterCr_ = false;
    // Where a key's escape sequence (an arrow, F-key, ...) typed at a prompt has got to: it is
    // passed over whole, neither echoed nor taken into the line.
    enum class KeySequence
    {
        None,
        AfterEscape,
        ControlSequence,
        SingleShift
    } keySequence_ = KeySequence::None;
    std::string challenge_;
    std::string user_;
    CommandProgram program_;
    std::unique_ptr<Upload> upload_;
    bool skippingPacket_ = false; // the rest of an overlong packet, up to its 0x9B, is passed over
    std::string pending_;
};

} // namespace d3sim
