#include "tarnlink/core/CommandRelay.h"

#include "common/OmbryStringManip.h"
#include "common/SafeFile.h"
#include "common/ScopedFlag.h"
#include "common/TextLines.h"
#include "protocol/CommandPacket.h"
#include "protocol/RelayProtocol.h"
#include "protocol/ReplyFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <utility>

using namespace relay;

namespace {

constexpr size_t kMaxCommandFileBytes = 1u << 20;
// A server that leaves requests unanswered leaves no more than this many on record.
constexpr size_t kMaxAwaited = 64;
// How often an upload held back by unread data looks again.
constexpr int kDrainPollMs = 20;

bool IsDirectory(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything under that name: a link or a pipe is there too, and must not pass for a missing file.
bool NameExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

// The file system itself, unless a test puts a failure in its place.
std::error_code SessionEnvironment::RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return {};
    return {errno, std::generic_category()};
}

CommandRelay::CommandRelay(Link& link, SessionEnvironment& environment, SessionView& view,
                           SessionTuning tuning)
    : link_(link), env_(environment), view_(view), tuning_(tuning)
{}

// ---- received data

std::optional<std::string> CommandRelay::TakeReplies(std::string block)
{
    if (uploading_ || abandonedUpload_)
        HandleUploadBytes(block);

    const bool wasOpen = frameOpen_;
    std::string shown;
    const std::string_view bytes = block;
    size_t at = 0;
    while (at < bytes.size()) {
        if (!frameOpen_) {
            const size_t start = bytes.find(kFrameStart, at);
            shown.append(
                bytes.substr(at, start == std::string_view::npos ? std::string_view::npos : start - at));
            if (start == std::string_view::npos)
                break;
            OpenFrame();
            at = start + 1;
        } else if (inBody_) {
            const size_t end = bytes.find(kFrameEnd, at);
            const size_t taken = (end == std::string_view::npos ? bytes.size() : end) - at;
            const size_t room =
                tuning_.maxFrameBytes - std::min(replyAccumulator_.size(), tuning_.maxFrameBytes);
            if (taken > room) {
                // Larger than any item can be: no reply, so its text is shown, and what follows
                // the byte that made it too large is read afresh.
                replyAccumulator_.append(bytes.substr(at, room + 1));
                ReleaseFrame(shown);
                at += room + 1;
            } else if (end == std::string_view::npos) {
                replyAccumulator_.append(bytes.substr(at));
                at = bytes.size();
            } else {
                replyAccumulator_.append(bytes.substr(at, taken));
                frameOpen_ = false;
                HandleReply(replyAccumulator_);
                replyAccumulator_.clear();
                at = end + 1;
            }
        } else {
            TakeHeaderByte(bytes[at++], shown);
        }
    }
    if (wasOpen && frameOpen_ && shown.empty())
        return std::nullopt;
    return shown;
}

void CommandRelay::OpenFrame()
{
    frameOpen_ = true;
    inBody_ = false;
    headerSeparators_ = 0;
    replyAccumulator_.assign(1, kFrameStart);
}

void CommandRelay::ReleaseFrame(std::string& shown)
{
    shown += replyAccumulator_;
    replyAccumulator_.clear();
    frameOpen_ = false;
}

// A reply's header is 16 lines of printable text separated by 0x03. A byte that cannot be part of
// one (a line end, an escape sequence, any other control) shows that the 0x9F was text, and the
// text is shown at once instead of waiting for a 0x9B that may never come.
void CommandRelay::TakeHeaderByte(char c, std::string& shown)
{
    const auto byte = static_cast<uint8_t>(c);
    if (c == kFrameEnd) {
        frameOpen_ = false; // a reply of no more than its header, which the reply handler ignores
        HandleReply(replyAccumulator_);
        replyAccumulator_.clear();
        return;
    }
    if (c == kFrameStart) {
        ReleaseFrame(shown); // the one before was text; this one may open a reply
        OpenFrame();
        return;
    }
    const bool printable = (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
    if (c != kFrameField && !printable) {
        ReleaseFrame(shown);
        shown += c;
        return;
    }
    replyAccumulator_ += c;
    if (c == kFrameField && ++headerSeparators_ == kHeaderLines)
        inBody_ = true;
    else if (replyAccumulator_.size() > std::min(tuning_.maxHeaderBytes, tuning_.maxFrameBytes))
        ReleaseFrame(shown);
}

// While uploading, the server's 0x04 asks for the next batch, and the first of 0x06 (accepted)
// and 0x05 (refused) decides the outcome. Each byte acted on is taken out of the text.
void CommandRelay::HandleUploadBytes(std::string& block)
{
    const size_t outcome = block.find_first_of(std::string{kUploadAccepted, kUploadRefused});
    if (!uploading_) {
        // The answer to an upload the relay ended, and any request for a batch before it.
        std::erase(block, kNextBatch);
        if (const size_t answer = block.find_first_of(std::string{kUploadAccepted, kUploadRefused});
            answer != std::string::npos) {
            block.erase(answer, 1);
            abandonedUpload_ = false;
        }
        return;
    }
    const bool accepted = outcome != std::string::npos && block[outcome] == kUploadAccepted;
    if (accepted) {
        block.erase(outcome, 1);
        FinishUpload(true);
    }
    // However many a server sends at once, no more batches are owed than are left, and each goes
    // out after its pause, from a wake-up: never by waiting here.
    batchesAsked_ = std::min(batchesAsked_ + std::erase(block, kNextBatch), uploadLines_.size());
    SendDueBatches();
    if (outcome != std::string::npos && !accepted) {
        block.erase(block.find(kUploadRefused), 1);
        FinishUpload(false);
    }
}

// The check's answer is "OK" as a word of its own, with or without a line end after it, and not
// inside a longer word ("BOOK", "TOKEN"). The text is read character by character, so the answer
// does not depend on how it was split into blocks.
void CommandRelay::NoteShownText(std::string_view text)
{
    if (checkState_ != CheckState::WaitingForOk || text.empty())
        return;
    lastTextMs_ = env_.NowMs();
    for (char c : text) {
        if (okAtEnd_ && !IsWordCharacter(c)) {
            checkState_ = CheckState::OkSeen;
            env_.WakeAfter(0); // the scan goes on once this block is handled
            return;
        }
        okAtEnd_ = false;
        if (c == kCheckAnswer[1] && before_[1] == kCheckAnswer[0] && !IsWordCharacter(before_[0]))
            okAtEnd_ = true;
        before_[0] = before_[1];
        before_[1] = c;
    }
    // An "OK" at the very end is taken once no more of a longer word followed it for a moment.
    if (okAtEnd_)
        env_.WakeAfter(tuning_.checkQuietMs);
}

// ---- replies

void CommandRelay::HandleReply(std::string_view frame)
{
    link_.ReplyArrived();
    const std::optional<Reply> reply = ParseReply(frame);
    if (!reply)
        return;
    std::erase(awaiting_, reply->requestName);
    if (!link_.CurrentConnection())
        return;
    try {
        if (WriteReplyFiles(link_.CommandDirectory(), *reply) == ReplyOutcome::TransferFileFailed)
            TellNotAnswered(reply->requestName,
                            "The item's text could not be written to the command directory.");
    } catch (const std::exception& e) {
        TellNotAnswered(reply->requestName, e.what());
    }
}

void CommandRelay::Respond(const std::string& name, std::string_view text)
{
    if (name.empty() || !IsTransferFileName(name) || !link_.CurrentConnection())
        return;
    try {
        WriteResponseFile(link_.CommandDirectory(), name, {std::string(text)});
    } catch (const std::exception& e) {
        TellNotAnswered(name, "It would have said: " + std::string(text) + "\n" + e.what());
    }
}

// Otherwise the editor would only learn of it at its time-out, without a reason.
void CommandRelay::TellNotAnswered(const std::string& name, const std::string& what)
{
    view_.RelayFailed(std::string(kStatusNotAnswered),
                      "The answer to request " + name +
                          " could not be written, so the editor waits for it until its time-out.\n" + what);
}

void CommandRelay::Awaiting(const std::string& name)
{
    if (awaiting_.size() >= kMaxAwaited)
        awaiting_.pop_front();
    awaiting_.push_back(name);
}

// ---- the timer and the scan

void CommandRelay::Tick(bool commandProgramRunning)
{
    if (uploading_ && env_.NowMs() - lastUploadSend_ > tuning_.uploadStallMs)
        ResetUpload();
    if (checkState_ != CheckState::Idle) {
        ContinueCheckedScan(); // also without its wake-up, should that be lost
        return;
    }
    // While the connection is down a waiting ".cmd" is answered at once, so the editor need not
    // wait for its time-out.
    if (!uploading_ && (commandProgramRunning || !link_.Connected()))
        ScanCommandFiles();
}

void CommandRelay::Wake()
{
    if (checkState_ != CheckState::Idle)
        ContinueCheckedScan();
    SendDueBatches();
}

std::vector<std::string> CommandRelay::WaitingCommandFiles()
{
    // One that has gone since is forgotten: a new file may take its name.
    std::erase_if(stuck_, [](const std::string& path) { return !NameExists(path); });
    const std::string directory = link_.CommandDirectory();
    std::vector<std::string> files = relay::WaitingCommandFiles(directory);
    std::erase_if(files, [&](const std::string& file) { return stuck_.contains(directory + file); });
    return files;
}

void CommandRelay::DeleteCommandFiles()
{
    const std::string directory = link_.CommandDirectory();
    for (const std::string& file : relay::WaitingCommandFiles(directory))
        env_.RemoveFile(directory + file);
}

bool CommandRelay::TakeCommandFile(const std::string& path, const std::string& name, bool answerable)
{
    const std::error_code error = env_.RemoveFile(path);
    if (!error)
        return true;
    if (error == std::errc::no_such_file_or_directory)
        return false;
    // An immutable file, a read-only directory, a sticky one owned by someone else: said once.
    stuck_.insert(path);
    view_.SetStatus(1, std::string(kStatusNotRemoved));
    if (answerable)
        Respond(name, "[201] ERROR: The request was not sent: its command file cannot be removed (" +
                          error.message() + ").");
    return false;
}

// Sends the check line; the scan goes on from ContinueCheckedScan once "OK" is seen or the check's
// time is up. Nothing waits meanwhile: keys, painting and received text go on.
void CommandRelay::StartCheck()
{
    view_.SetStatus(1, std::string(kStatusChecking));
    checkState_ = CheckState::WaitingForOk;
    okAtEnd_ = false;
    before_[0] = before_[1] = ' ';
    link_.Write(std::string(kCheckLine) + "\r\n\r\n");
    checkSentAt_ = lastTextMs_ = env_.NowMs();
    env_.WakeAfter(tuning_.checkWaitMs + 1);
}

void CommandRelay::ContinueCheckedScan()
{
    const int64_t waited = env_.NowMs() - checkSentAt_;
    // A trailing "OK" counts after a quiet moment, and at the latest when the time is up.
    const bool answered =
        checkState_ == CheckState::OkSeen ||
        (okAtEnd_ && (env_.NowMs() - lastTextMs_ >= tuning_.checkQuietMs || waited > tuning_.checkWaitMs));
    if (!answered && waited <= tuning_.checkWaitMs) {
        const int64_t quietLeft = lastTextMs_ + tuning_.checkQuietMs - env_.NowMs();
        env_.WakeAfter(static_cast<int>(okAtEnd_
                                            ? std::min<int64_t>(quietLeft, tuning_.checkWaitMs - waited + 1)
                                            : tuning_.checkWaitMs - waited + 1));
        return;
    }
    checkState_ = CheckState::Idle;
    if (scanning_ || !link_.CurrentConnection())
        return;
    ScopedFlag scanning(scanning_);
    RelayFiles(WaitingCommandFiles(), !answered);
}

void CommandRelay::ScanCommandFiles()
{
    if (scanning_ || checkState_ != CheckState::Idle || !link_.CurrentConnection())
        return;
    ScopedFlag scanning(scanning_);
    const std::string directory = link_.CommandDirectory();
    if (!IsDirectory(directory))
        return;
    const std::vector<std::string> files = WaitingCommandFiles();
    if (files.empty())
        return;
    if (link_.CurrentConnection()->GetScrivelCheck() && link_.Connected()) {
        StartCheck();
        return;
    }
    RelayFiles(files, false);
}

// A failed check answers every waiting ".cmd": none is relayed to a command program that is not
// there, and none waits for a check of its own after the editor has given up.
void CommandRelay::RelayFiles(const std::vector<std::string>& files, bool checkFailed)
{
    const std::string directory = link_.CommandDirectory();
    for (const std::string& file : files) {
        const std::string path = directory + file;
        const std::string name = file.substr(0, file.size() - kCommandExtension.size());
        // The answer is addressed by the name and the name travels in the packet: one that could
        // do neither (a control byte, a frame byte, too long for its response) is removed unanswered.
        if (!IsPrintableFileName(name)) {
            TakeCommandFile(path, name, false);
            continue;
        }
        std::string content;
        try {
            content = ReadRegularFile(path, {.maxBytes = kMaxCommandFileBytes});
        } catch (const SafeFileError& e) {
            // Gone meanwhile: nothing to answer. Anything else can never be sent: answer it once.
            if (e.error() != ENOENT && TakeCommandFile(path, name))
                Respond(name, std::string("[201] ERROR: ") + e.what());
            continue;
        }
        // Every answer below, and the packet itself, goes only once the file is gone.
        if (checkFailed) {
            if (TakeCommandFile(path, name))
                Respond(name, kNotInCommandProgram);
            continue;
        }
        if (!link_.Connected()) {
            if (TakeCommandFile(path, name))
                Respond(name, NotConnectedResponse(link_.CurrentConnection()->GetHost()));
            continue;
        }
        const std::string packet = SetField(JoinCrLf(SplitLines(content)), kFrameField, 3, name);
        if (packet.find(kFrameStart) == std::string::npos || packet.find(kFrameEnd) == std::string::npos) {
            if (TakeCommandFile(path, name))
                Respond(name, "[201] ERROR: " + name + " is not a command.");
            continue;
        }
        if (const std::optional<std::string> item = UploadItemOf(packet)) {
            if (!IsTransferFileName(*item)) {
                if (TakeCommandFile(path, name))
                    Respond(name, kTransferError);
                continue;
            }
            if (NameExists(directory + *item)) {
                if (StartUpload(path, name, packet, *item))
                    return;
                continue;
            }
        }
        // Sent at most once: a file that stayed would be met, and sent, again on every scan.
        if (!TakeCommandFile(path, name))
            continue;
        link_.Write(packet);
        Awaiting(name);
    }
}

// ---- the upload

// True when the upload went out; false when the request was answered with an error instead.
bool CommandRelay::StartUpload(const std::string& commandFile, const std::string& name,
                               const std::string& packet, const std::string& item)
{
    const std::string directory = link_.CommandDirectory();
    std::vector<std::string> lines;
    try {
        lines = SplitLines(ReadRegularFile(directory + item));
    } catch (const std::exception& e) {
        view_.WriteTerminal("\r\n" + std::string(e.what()));
        if (TakeCommandFile(commandFile, name))
            Respond(name, kTransferError);
        return false;
    }
    if (const std::optional<UncarriableSpot> bad = FirstUncarriable(lines)) {
        if (TakeCommandFile(commandFile, name))
            Respond(name, std::string(kTransferError) + " " + UncarriableMessage(*bad));
        return false;
    }
    // The command goes only once it can no longer be met again, so a copy is never relayed twice
    // and never without its upload.
    if (!TakeCommandFile(commandFile, name))
        return false;
    uploadLines_.assign(lines.begin(), lines.end());
    uploadLines_.push_front(UploadHeader(lines));
    savedCommand_ = packet;
    uploading_ = true;
    abandonedUpload_ = false;
    lastUploadSend_ = env_.NowMs();
    link_.Write(UploadRequest(item));
    // The first batch is sent unasked, after the pause that gives the command program time to
    // take the request.
    batchesAsked_ = 1;
    nextBatchAt_ = env_.NowMs() + tuning_.uploadPauseMs;
    SendDueBatches();
    return true;
}

void CommandRelay::SendDueBatches()
{
    while (uploading_ && batchesAsked_ > 0 && !uploadLines_.empty()) {
        const int64_t now = env_.NowMs();
        if (now < nextBatchAt_) {
            env_.WakeAfter(static_cast<int>(nextBatchAt_ - now));
            return;
        }
        // A server that does not read gets no more until it has read what it was sent.
        if (link_.Unsent() > tuning_.maxUnsentBytes) {
            env_.WakeAfter(kDrainPollMs);
            return;
        }
        --batchesAsked_;
        SendUploadBatch();
        nextBatchAt_ = env_.NowMs() + tuning_.batchPauseMs;
    }
}

// One batch: 50 lines, or to the end when no more than the slack would be left, then the end marker.
void CommandRelay::SendUploadBatch()
{
    lastUploadSend_ = env_.NowMs();
    link_.Write(TakeUploadBatch(uploadLines_));
    if (!uploadLines_.empty())
        view_.SetStatus(2, "UpLoad " + std::to_string(uploadLines_.size())); // the server's next 0x04 goes on
}

void CommandRelay::FinishUpload(bool accepted)
{
    const std::string command = savedCommand_;
    EndUploadState();
    if (accepted) {
        link_.Write(command);
        Awaiting(GetField(command, kFrameField, 3));
    } else {
        Respond(GetField(command, kFrameField, 3), kTransferError);
        view_.WriteTerminal("Upload Checksum Fail\r\n");
    }
    view_.SetStatus(2, std::string(kStatusConnected));
}

void CommandRelay::EndUploadState()
{
    uploading_ = false;
    uploadLines_.clear();
    savedCommand_.clear();
    batchesAsked_ = 0;
}

void CommandRelay::ResetUpload()
{
    if (uploading_) {
        const std::string name = GetField(savedCommand_, kFrameField, 3);
        const bool endSent = uploadLines_.empty();
        EndUploadState();
        if (link_.Connected()) {
            // Left collecting lines, the command program would take the next packets as item text.
            if (!endSent)
                link_.Write(std::string(kEndOfUpload) + "\r\n");
            abandonedUpload_ = true;
        }
        Respond(name, kTransferError);
    }
    view_.SetStatus(2, std::string(link_.Connected() ? kStatusConnected : kStatusDisconnected));
}

// ---- the connection

void CommandRelay::OnConnected()
{
    frameOpen_ = false;
    replyAccumulator_.clear();
    abandonedUpload_ = false;
    checkState_ = CheckState::Idle;
}

void CommandRelay::OnDisconnected()
{
    const TTarnSetting* connection = link_.CurrentConnection();
    const std::string notConnected = NotConnectedResponse(connection ? connection->GetHost() : std::string());
    if (uploading_)
        Respond(GetField(savedCommand_, kFrameField, 3), notConnected);
    // Answered as a request made while disconnected is, instead of leaving the editor to its time-out.
    for (const std::string& name : std::exchange(awaiting_, {}))
        Respond(name, notConnected);
    EndUploadState();
    abandonedUpload_ = false;
    // The waiting ".cmd" files are answered by the next scan, or removed by Go/Stop.
    checkState_ = CheckState::Idle;
}
