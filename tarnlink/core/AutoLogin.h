// Unattended login: the actions of a profile (wait for a text, then send one) and the answer to
// the "ENTER PIN>>" challenge, matched against the text the session receives. Display-free: the
// session hands each received block in and the texts leave through a TLoginWriter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The write side of the session as the login sees it.
class TLoginWriter
{
public:
    virtual ~TLoginWriter() = default;
    virtual bool Connected() const = 0;
    // Sends text as it is, with no line end.
    virtual void Write(std::string_view text) = 0;
    // Sends text followed by CR LF.
    virtual void WriteLn(std::string_view text) = 0;
};

// A text with character codes ("<13>", "<27>": a decimal number between "<" and ">", taken
// modulo 256) turned into the bytes it stands for. Anything that is not a well-formed code
// stays as typed; a code still open at the end is dropped.
std::string DecodeCodedText(std::string_view text);

// Sends DecodeCodedText(text) with Write while connected; an empty text sends nothing.
void SendCodedText(TLoginWriter& writer, std::string_view text);

// The line that answers a challenge: the V1 number (also "-1"), the V2 digest, or empty for any
// other version.
std::string QuorlAnswerLine(int version, std::string_view challenge, std::string_view phrase);

// Sends QuorlAnswerLine with WriteLn while connected, even when it is empty.
void SendQuorlAnswer(TLoginWriter& writer, int version, std::string_view challenge, std::string_view phrase);

// The pending state of one session's login and the matching step that runs on every block.
class TAutoLogin
{
public:
    // The received text kept while something waits never grows past this many bytes beyond the
    // longest text waited for, so a wait text that never comes costs neither memory nor time.
    static constexpr size_t kAccumulatorTail = 4096;

    // Go: the connection's Quorl version (0 none, 1 or 2) is awaited from now on.
    void SetPendingQuorlVersion(int version) { pendingQuorlVersion_ = version; }
    int PendingQuorlVersion() const { return pendingQuorlVersion_; }

    // Connect: the connection's action lines ("wait text=send text", CR LF or LF separated),
    // or none when auto-login is off.
    void SetPendingActions(std::string_view actionsText);
    void ClearPendingActions() { pendingActions_.clear(); }
    const std::vector<std::string>& PendingActions() const { return pendingActions_; }

    // Connected, and every framed reply (the login is over once the command program answers).
    void ClearAccumulator() { loginAccumulator_.clear(); }
    void ReplyArrived()
    {
        pendingActions_.clear();
        loginAccumulator_.clear();
    }
    const std::string& LoginAccumulator() const { return loginAccumulator_; }

    // The matching step for one received block (what is left after upload bytes and frames):
    // the challenge first, then at most one action. quorlVersion and phrase are the current
    // connection's.
    void Match(std::string_view block, int quorlVersion, std::string_view phrase, TLoginWriter& writer);

private:
    void Bound();

    std::vector<std::string> pendingActions_;
    std::string loginAccumulator_;
    int pendingQuorlVersion_ = 0;
};
