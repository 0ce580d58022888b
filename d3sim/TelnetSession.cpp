/*
 * Runs one Telnet session as a byte-level state machine. Receive hands bytes to the telnet
 * decoder, which calls back OnData, OnOption and OnSubnegotiation; OnData passes each data byte to
 * ReceiveData, which at a prompt edits and echoes a line for HandleLine, and in the command
 * program only collects bytes in line_ for HandleProgramInput to read as packets, the check line
 * and uploads. The state moves from Quorl to LoginUser, LoginPassword, Tcl and CommandProgram,
 * with Closed reachable from several of them. Everything sent goes to pending_ through Emit and
 * reaches the SessionOutput only in Flush.
 */
#include "d3sim/TelnetSession.h"

#include "common/OmbryStringManip.h"
#include "d3sim/Text.h"
#include "protocol/Quorl.h"

#include <ctime>

namespace d3sim {

namespace {

using namespace telnet;

// Per-option states in usEnabled_ and himEnabled_: 0 off, kOn agreed, kPending asked for by us and
// not yet answered.
constexpr unsigned char kOn = 1;
constexpr unsigned char kPending = 2;

// 1 << 20 is 1048576, the length named in kPacketTooLong.
constexpr size_t kMaxInput = 1 << 20; // longest line or packet the command program reads
// Largest upload a header may announce: the editor's own limit on a transfer file.
constexpr size_t kMaxUploadChars = size_t{32} << 20;
constexpr size_t kMaxUploadLines = size_t{1} << 20;
constexpr std::string_view kPacketTooLong = "[201] ERROR: Command packet longer than 1048576 bytes.";

std::string LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // "HH:MM:SS" is 8 characters plus the terminator, well inside 16; localtime_r is the reentrant
    // form, as one thread runs per session.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

// An upload in progress: the item it is for and the reading of its lines.
struct TelnetSession::Upload
{
    std::string item;
    relay::UploadDecoder decoder{kMaxUploadLines, kMaxUploadChars};
};

TelnetSession::TelnetSession(Database& database, ServerOptions options, SessionOutput& output,
                             std::function<std::string()> clock)
    : options_(std::move(options)), output_(output),
      clock_(clock ? std::move(clock) : std::function<std::string()>(LocalTimeStamp)),
      program_(database, options_.account)
{}

TelnetSession::~TelnetSession() = default;

void TelnetSession::Start()
{
    std::string negotiation =
        Command(kWill, kEcho) + Command(kWill, kSuppressGoAhead) + Command(kDo, kTerminalType);
    negotiation +=
        Subnegotiation(std::string{static_cast<char>(kTerminalType), static_cast<char>(kTerminalTypeSend)});
    // Marked pending so the client's DO and WILL answers switch these options on without a second
    // round of replies from us.
    usEnabled_[kEcho] = usEnabled_[kSuppressGoAhead] = kPending;
    himEnabled_[kTerminalType] = kPending;
    Emit(negotiation);

    // Any other quorlVersion means no challenge; the challenge is the clock's time stamp, kept for
    // checking the answer.
    if (options_.quorlVersion == 1 || options_.quorlVersion == 2) {
        state_ = State::Quorl;
        challenge_ = clock_();
        SendText("\r\n" + challenge_ + " " + kQuorlPrompt);
    } else if (!options_.loginUser.empty()) {
        state_ = State::LoginUser;
        SendText("\r\nLogin: ");
    } else {
        state_ = State::Tcl;
        Prompt();
    }
    Flush();
}

void TelnetSession::Receive(std::string_view bytes)
{
    decoder_.Feed(bytes, *this);
    // In the command program ReceiveData only collects bytes, so the complete packets and lines
    // are read here, after the whole block.
    if (state_ == State::CommandProgram)
        HandleProgramInput();
    // The echo and the answers to one block read go out as one write, not one per byte.
    Flush();
}

void TelnetSession::OnData(std::string_view data)
{
    for (char c : data) {
        // Bytes after a close within the same block are not looked at.
        if (state_ == State::Closed)
            return;
        ReceiveData(c);
    }
}

// Answers only what changes an option's state, so no request can start a loop.
void TelnetSession::OnOption(unsigned char command, unsigned char option)
{
    if (state_ == State::Closed)
        return;
    const bool weSupport = option == kEcho || option == kSuppressGoAhead;
    const bool heMay = option == kTerminalType;
    // One side of the option, ours (DO, DONT) or the client's (WILL, WONT), asked on or off.
    auto answer = [&](unsigned char& state, bool allowed, bool on, unsigned char agree,
                      unsigned char refuse) {
        // Traced: we sent WILL ECHO (pending); DO ECHO sets kOn with no reply. An unasked DO ECHO
        // when off sends WILL and sets kOn; a repeat changes nothing. DO for another option sends
        // WONT and stays off. DONT while on sends WONT; DONT while pending only resets to off.
        if (!on) {
            if (state == kOn)
                Emit(Command(refuse, option));
            state = 0;
        } else if (!allowed) {
            if (state == 0)
                Emit(Command(refuse, option));
        } else if (state != kOn) {
            if (state == 0)
                Emit(Command(agree, option));
            state = kOn;
        }
    };
    switch (command) {
    case kDo:
    case kDont:
        // DO and DONT are about options we perform, WILL and WONT about those the client performs;
        // each side keeps its own state array.
        answer(usEnabled_[option], weSupport, command == kDo, kWill, kWont);
        break;
    case kWill:
    case kWont:
        answer(himEnabled_[option], heMay, command == kWill, kDo, kDont);
        break;
    default:
        break;
    }
}

void TelnetSession::OnSubnegotiation(std::string_view payload)
{
    // IAC SB TERMINAL-TYPE IS name IAC SE
    if (payload.size() >= 2 && static_cast<unsigned char>(payload[0]) == kTerminalType &&
        static_cast<unsigned char>(payload[1]) == kTerminalTypeIs)
        terminalType_ = payload.substr(2);
}

void TelnetSession::ReceiveData(char c)
{
    if (state_ == State::CommandProgram) {
        if (options_.faults.echoInput)
            Emit(std::string_view(&c, 1));
        // Up to its 0x9B, or to the 0x9F that starts the next packet, which no packet holds.
        if (skippingPacket_) {
            // A 0x9B ends the skip and is dropped with the rest; a 0x9F ends it too but is kept,
            // as the start of the next packet.
            skippingPacket_ = c != relay::kFrameEnd && c != relay::kFrameStart;
            if (c != relay::kFrameStart)
                return;
        }
        line_ += c;
        // At the limit, whatever complete packets and lines line_ holds are read first; only if
        // that leaves it still at the limit is the input dropped.
        if (line_.size() >= kMaxInput) {
            HandleProgramInput();
            if (line_.size() >= kMaxInput)
                DropOverlongInput();
        }
        return;
    }
    if (PassOverKeySequence(c))
        return;
    const bool endsLine = c == '\r' || c == '\n';
    // A NUL is always dropped; an LF right after a CR is swallowed so CR LF ends one line, while a
    // lone LF ends a line by itself.
    if (c == '\0' || (c == '\n' && afterCr_)) {
        afterCr_ = false;
        return; // the second half of CR LF or CR NUL
    }
    afterCr_ = c == '\r';
    if (endsLine) {
        // The line is taken out before HandleLine, which may prompt again or change state and must
        // start on an empty line_.
        std::string line;
        line.swap(line_);
        if (state_ != State::LoginPassword)
            SendText("\r\n");
        HandleLine(line);
        return;
    }
    if (c == '\b' || c == '\x7F') {
        // "\b \b" moves back, blanks the character and moves back again; nothing is echoed at the
        // password prompt.
        if (!line_.empty()) {
            line_.pop_back();
            if (state_ != State::LoginPassword)
                SendText("\b \b");
        }
        return;
    }
    if (static_cast<unsigned char>(c) < 0x20)
        return; // another control byte: nothing to show or keep
    // Kept lines stop at 4096 characters.
    if (line_.size() < 4096)
        line_ += c;
    if (state_ != State::LoginPassword)
        SendText(std::string_view(&c, 1));
}

bool TelnetSession::PassOverKeySequence(char c)
{
    switch (keySequence_) {
    case KeySequence::None:
        if (c != '\x1B')
            return false;
        keySequence_ = KeySequence::AfterEscape;
        return true;
    case KeySequence::AfterEscape:
        // Up arrow, ESC [ A: ESC, '[' and the final 'A' are all swallowed. F1, ESC O P, takes one
        // byte after the 'O'. After a lone ESC the next byte is swallowed whatever it is, Enter
        // included.
        if (c == '[')
            keySequence_ = KeySequence::ControlSequence;
        else if (c == 'O')
            keySequence_ = KeySequence::SingleShift;
        else
            keySequence_ = KeySequence::None;
        return true;
    case KeySequence::ControlSequence:
        // Parameters and intermediates up to the final byte.
        if (c >= 0x40 && c <= 0x7E)
            keySequence_ = KeySequence::None;
        return true;
    case KeySequence::SingleShift:
        keySequence_ = KeySequence::None;
        return true;
    }
    return false;
}

void TelnetSession::HandleLine(const std::string& line)
{
    switch (state_) {
    case State::Quorl: {
        const std::string expected = options_.quorlVersion == 1
                                         ? std::to_string(QuorlV1Answer(challenge_))
                                         : QuorlV2Answer(challenge_, options_.quorlPhrase);
        // An empty expected answer never matches, so an empty reply cannot pass.
        if (Trim(line) != expected || expected.empty()) {
            SendText("Invalid PIN\r\n");
            Close();
            return;
        }
        if (!options_.loginUser.empty()) {
            state_ = State::LoginUser;
            SendText("Login: ");
        } else {
            state_ = State::Tcl;
            Prompt();
        }
        return;
    }
    case State::LoginUser:
        // The user name is trimmed; the password is compared exactly as typed.
        user_ = Trim(line);
        if (!options_.loginPassword.empty()) {
            state_ = State::LoginPassword;
            SendText("Password: ");
            return;
        }
        // With no password configured the same line goes on to the check, where passwordOk is
        // true.
        [[fallthrough]];
    case State::LoginPassword: {
        const bool passwordOk = options_.loginPassword.empty() || line == options_.loginPassword;
        // User names compare after Lower on both sides; a failure goes back to the user prompt
        // with no limit on tries.
        if (Lower(user_) != Lower(options_.loginUser) || !passwordOk) {
            state_ = State::LoginUser;
            SendText("\r\nLogin incorrect\r\nLogin: ");
            return;
        }
        state_ = State::Tcl;
        SendText("\r\nWelcome to the D3 stand-in, account " + program_.Account() + ".\r\n");
        Prompt();
        return;
    }
    case State::Tcl:
        HandleTclLine(line);
        return;
    default:
        return;
    }
}

void TelnetSession::HandleTclLine(const std::string& line)
{
    const std::string command = Lower(Trim(line));
    if (command.empty()) {
        Prompt();
    } else if (command == "scrivel.command") {
        state_ = State::CommandProgram;
        // The empty reply of kind kKindNoResponse tells the client the command program has
        // started.
        SendReply({std::string(relay::kKindNoResponse), "", {}});
    } else if (command == "off" || command == "logoff") {
        SendText("<<< Logged off >>>\r\n");
        Close();
    } else if (command == "who") {
        SendText("0 " + (user_.empty() ? std::string("user") : user_) + " " + program_.Account() + "\r\n");
        Prompt();
    } else {
        SendText("[3] Verb '" + std::string(Trim(line)) + "' is not known.\r\n");
        Prompt();
    }
}

// The command program reads packets (0x9F ... 0x9B), the check line and uploads from line_.
void TelnetSession::HandleProgramInput()
{
    while (state_ == State::CommandProgram) {
        if (upload_) {
            // During an upload input is read strictly by LF-ended lines, with a trailing CR
            // removed; without a complete line it waits for more bytes.
            size_t end = line_.find('\n');
            if (end == std::string::npos)
                return;
            std::string line = line_.substr(0, end);
            line_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!HandleUploadLine(line))
                return;
            continue;
        }
        // The set is built with an explicit length of 3 so it holds the NUL, which a plain literal
        // would cut off.
        const size_t start = line_.find_first_not_of(std::string("\r\n\0", 3));
        line_.erase(0, start == std::string::npos ? line_.size() : start);
        if (line_.empty())
            return;
        if (line_[0] == relay::kFrameStart) {
            const size_t end = line_.find(relay::kFrameEnd);
            // An unfinished packet stays in line_ until its 0x9B arrives or it reaches kMaxInput.
            if (end == std::string::npos)
                return;
            const std::vector<std::string> fields = relay::SplitPacket(line_.substr(0, end + 1));
            line_.erase(0, end + 1);
            // An "upload" packet (any case) only opens the upload for the item in field 2; no
            // reply is sent for it.
            if (fields.size() >= 4 && Lower(fields[3]) == "upload") {
                upload_ = std::make_unique<Upload>();
                upload_->item = fields[2];
                continue;
            }
            SendReply(program_.Run(fields));
            continue;
        }
        const size_t end = line_.find_first_of("\r\n");
        if (end == std::string::npos)
            return;
        const std::string line = line_.substr(0, end);
        // The line end is left in place and skipped at the top of the next pass; a line other than
        // the check line gets no answer.
        line_.erase(0, end);
        if (SameWithoutCase(Trim(line), relay::kCheckLine) && !options_.faults.noOk)
            SendText(std::string(relay::kCheckAnswer) + "\r\n");
    }
}

// Returns false when the session ended.
bool TelnetSession::HandleUploadLine(const std::string& line)
{
    relay::UploadDecoder& decoder = upload_->decoder;
    if (options_.faults.dropMidUpload && decoder.HaveHeader() && line != relay::kEndOfUpload) {
        Close();
        return false;
    }
    switch (decoder.TakeLine(line)) {
    case relay::UploadDecoder::Step::Continue:
        break;
    // kNextBatch only joins pending_; Flush tells the decoder it was asked once the byte has gone
    // out.
    case relay::UploadDecoder::Step::AskNextBatch:
        Emit(std::string_view(&relay::kNextBatch, 1));
        break;
    case relay::UploadDecoder::Step::Accepted:
        if (options_.faults.refuseUploads)
            return RefuseUpload();
        // upload_ is reset before the acceptance byte is queued, so the Flush that sends it does
        // not report a batch request.
        program_.StoreUpload(upload_->item, std::move(decoder.Lines()));
        upload_.reset();
        Emit(std::string_view(&relay::kUploadAccepted, 1));
        break;
    case relay::UploadDecoder::Step::Refused:
        return RefuseUpload();
    }
    return true;
}

// Input that never makes a line or a packet within kMaxInput is not kept. A packet that long is
// answered with an error under its request name, and the rest of it is passed over, so the next
// packet is read as one.
void TelnetSession::DropOverlongInput()
{
    // Field 2 is taken from the part read so far, with a 0x9B added so it splits: 0x9F a 0x03 b
    // 0x03 NAME 0x03 … gives the error under NAME. A plain overlong line is simply discarded.
    const bool packet = !upload_ && line_.front() == relay::kFrameStart;
    const std::vector<std::string> fields =
        packet ? relay::SplitPacket(line_ + relay::kFrameEnd) : std::vector<std::string>();
    line_.clear();
    if (upload_) {
        RefuseUpload();
    } else if (packet) {
        skippingPacket_ = true;
        SendReply({std::string(relay::kKindText),
                   fields.size() > 2 ? fields[2] : std::string(),
                   {std::string(kPacketTooLong)}});
    }
}

bool TelnetSession::RefuseUpload()
{
    upload_.reset();
    Emit(std::string_view(&relay::kUploadRefused, 1));
    return true;
}

void TelnetSession::SendReply(const Reply& reply)
{
    // The frame is passed through EscapeData before any of it is queued.
    const std::string frame = EscapeData(relay::BuildFramedReply(reply));
    if (options_.faults.replyDelayMs > 0) {
        // Flushed before the pause, so output already waiting is not held back by the delay.
        Flush();
        output_.Pause(options_.faults.replyDelayMs);
    }
    if (!options_.faults.splitFrames) {
        Emit(frame);
        return;
    }
    // A 20-byte frame goes out as 7, 7 and 6 bytes, each flushed and 2 ms apart.
    for (size_t at = 0; at < frame.size(); at += 7) {
        Emit(std::string_view(frame).substr(at, 7));
        Flush();
        output_.Pause(2);
    }
}

void TelnetSession::SendText(std::string_view text)
{
    Emit(EscapeData(text));
}

void TelnetSession::Prompt()
{
    SendText(kTclPrompt);
}

void TelnetSession::Close()
{
    // The state changes first, so OnData and OnOption ignore whatever the client still sends;
    // pending output goes out before the output closes.
    state_ = State::Closed;
    Flush();
    output_.Close();
}

void TelnetSession::Emit(std::string_view bytes)
{
    pending_ += bytes;
}

void TelnetSession::Flush()
{
    if (pending_.empty())
        return;
    output_.Send(pending_);
    pending_.clear();
    // The 0x04 is on its way: the next batch may come.
    if (upload_)
        upload_->decoder.NextBatchAsked();
}

} // namespace d3sim
