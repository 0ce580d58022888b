#include "CommandRelay.h"

#include "CommandPacket.h"
#include "OmbryFileManip.h"
#include "OmbryStringManip.h"
#include "RelayProtocol.h"
#include "ReplyFiles.h"
#include "SafeFile.h"
#include "ScopedFlag.h"
#include "TextLines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace relay;

namespace {

constexpr size_t kMaxCommandFileBytes = 1u << 20;
constexpr size_t kMaxCheckLine = 64;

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

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

CommandRelay::CommandRelay(Link& link, SessionEnvironment& environment, SessionView& view,
                           SessionTuning tuning)
    : link_(link), env_(environment), view_(view), tuning_(tuning)
{}

// ---- received data

std::optional<std::string> CommandRelay::TakeReplies(std::string block)
{
    if (uploading_)
        HandleUploadBytes(block);

    // Text that goes to the display as it is, without looking for frames in it.
    std::string shown;
    if (frameOpen_) {
        const size_t end = block.find(kFrameEnd);
        const size_t taken = end == std::string::npos ? block.size() : end;
        if (replyAccumulator_.size() + taken > tuning_.maxFrameBytes) {
            // Larger than any item can be: no reply, so its text is shown.
            frameOpen_ = false;
            shown = std::move(replyAccumulator_) + block.substr(0, taken);
            replyAccumulator_.clear();
            block.erase(0, taken);
        } else if (end == std::string::npos) {
            replyAccumulator_ += block;
            return std::nullopt;
        } else {
            replyAccumulator_.append(block, 0, end);
            block.erase(0, end + 1);
            frameOpen_ = false;
            HandleReply(replyAccumulator_);
            replyAccumulator_.clear();
        }
    }

    // Frames within the block, cut out in one pass.
    if (block.find(kFrameStart) != std::string::npos) {
        std::string rest;
        size_t from = 0;
        for (;;) {
            const size_t start = block.find(kFrameStart, from);
            if (start == std::string::npos) {
                rest.append(block, from);
                break;
            }
            rest.append(block, from, start - from);
            const size_t end = block.find(kFrameEnd, start + 1);
            if (end == std::string::npos) {
                if (block.size() - start > tuning_.maxFrameBytes) {
                    rest.append(block, start);
                } else {
                    replyAccumulator_.assign(block, start);
                    frameOpen_ = true;
                }
                break;
            }
            HandleReply(std::string_view(block).substr(start, end - start));
            from = end + 1;
        }
        block = std::move(rest);
    }
    if (!shown.empty())
        block = shown + block;
    return block;
}

// While uploading, the server's 0x04 asks for the next batch, and the first of 0x06 (accepted)
// and 0x05 (refused) decides the outcome. Each byte acted on is taken out of the text.
void CommandRelay::HandleUploadBytes(std::string& block)
{
    const size_t outcome = block.find_first_of(std::string{kUploadAccepted, kUploadRefused});
    const bool accepted = outcome != std::string::npos && block[outcome] == kUploadAccepted;
    if (accepted) {
        block.erase(outcome, 1);
        FinishUpload(true);
    }
    for (size_t batches = std::erase(block, kNextBatch); batches > 0; --batches)
        SendUploadLines();
    if (outcome != std::string::npos && !accepted) {
        block.erase(block.find(kUploadRefused), 1);
        FinishUpload(false);
    }
}

// The check's answer is a line that is "OK", not "OK" anywhere in the text.
void CommandRelay::NoteShownText(std::string_view text)
{
    if (checkState_ != CheckState::WaitingForOk)
        return;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (Trimmed(checkLine_) == kCheckAnswer)
                checkState_ = CheckState::OkSeen;
            checkLine_.clear();
        } else if (checkLine_.size() < kMaxCheckLine) {
            checkLine_ += c;
        }
    }
}

// ---- replies

void CommandRelay::HandleReply(std::string_view frame)
{
    link_.ReplyArrived();
    const std::optional<Reply> reply = ParseReply(frame);
    if (!reply || !link_.CurrentConnection())
        return;
    try {
        WriteReplyFiles(link_.CommandDirectory(), *reply);
    } catch (const std::exception&) {
        // a response that cannot be written is dropped
    }
}

void CommandRelay::Respond(const std::string& name, std::string_view text)
{
    if (name.empty() || !IsTransferFileName(name) || !link_.CurrentConnection())
        return;
    try {
        WriteResponseFile(link_.CommandDirectory(), name, {std::string(text)});
    } catch (const std::exception&) {
        // a response that cannot be written is dropped
    }
}

// ---- the timer and the scan

void CommandRelay::Tick(bool commandProgramRunning)
{
    if (uploading_ && env_.NowMs() - lastUploadSend_ > tuning_.uploadStallMs)
        ResetUpload();
    if (!uploading_ && commandProgramRunning)
        ScanCommandFiles();
}

std::vector<std::string> CommandRelay::WaitingCommandFiles() const
{
    // Plain files only: "count" CR, then each name followed by LF.
    const std::string listing = ListDirectory(link_.CommandDirectory() + "*.cmd", 0, loName);
    std::vector<std::string> files;
    for (const std::string& name : SplitLines(TextAfter(listing, "\r")))
        if (!name.empty())
            files.push_back(name);
    return files;
}

void CommandRelay::DeleteCommandFiles()
{
    const std::string directory = link_.CommandDirectory();
    for (const std::string& file : WaitingCommandFiles())
        RemoveFile(directory + file);
}

// Sends the check line and waits for the command program's "OK", letting received data in.
bool CommandRelay::CommandProgramAnswers()
{
    view_.SetStatus(1, std::string(kStatusChecking));
    checkState_ = CheckState::WaitingForOk;
    checkLine_.clear();
    link_.Write(std::string(kCheckLine) + "\r\n\r\n");
    const int64_t sent = env_.NowMs();
    while (checkState_ != CheckState::OkSeen && env_.NowMs() - sent <= tuning_.checkWaitMs) {
        env_.ProcessEvents();
        if (checkState_ != CheckState::OkSeen)
            env_.Sleep(tuning_.checkPollMs);
    }
    const bool answered = checkState_ == CheckState::OkSeen;
    checkState_ = CheckState::Idle;
    return answered;
}

void CommandRelay::ScanCommandFiles()
{
    if (scanning_ || !link_.CurrentConnection())
        return;
    ScopedFlag scanning(scanning_);
    const std::string directory = link_.CommandDirectory();
    if (!IsDirectory(directory))
        return;
    const std::vector<std::string> files = WaitingCommandFiles();
    if (files.empty())
        return;

    const bool check = link_.CurrentConnection()->GetScrivelCheck();
    const bool failed = check && link_.Connected() && !CommandProgramAnswers();
    if (!link_.CurrentConnection())
        return; // the connection was changed while the check waited

    for (const std::string& file : files) {
        const std::string path = directory + file;
        const std::string name = file.substr(0, file.size() - kCommandExtension.size());
        std::string content;
        try {
            content = ReadRegularFile(path, {.maxBytes = kMaxCommandFileBytes});
        } catch (const SafeFileError& e) {
            // Gone meanwhile: nothing to answer. Anything else can never be sent: answer it once.
            if (e.error() != ENOENT) {
                Respond(name, std::string("[201] ERROR: ") + e.what());
                RemoveFile(path);
            }
            continue;
        }
        if (failed) {
            Respond(name, kNotInCommandProgram);
            RemoveFile(path);
            return;
        }
        if (!link_.Connected()) {
            Respond(name, NotConnectedResponse(link_.CurrentConnection()->GetHost()));
            RemoveFile(path);
            continue;
        }
        const std::string packet = SetField(JoinCrLf(SplitLines(content)), kFrameField, 3, name);
        if (packet.find(kFrameStart) == std::string::npos || packet.find(kFrameEnd) == std::string::npos) {
            Respond(name, "[201] ERROR: " + name + " is not a command.");
            RemoveFile(path);
            continue;
        }
        if (const std::optional<std::string> item = UploadItemOf(packet)) {
            if (!IsTransferFileName(*item)) {
                Respond(name, kTransferError);
                RemoveFile(path);
                continue;
            }
            if (NameExists(directory + *item)) {
                if (StartUpload(name, packet, *item))
                    return;
                continue;
            }
        }
        link_.Write(packet);
        RemoveFile(path);
    }
}

// ---- the upload

// True when the upload went out; false when the request was answered with an error instead.
bool CommandRelay::StartUpload(const std::string& name, const std::string& packet, const std::string& item)
{
    const std::string directory = link_.CommandDirectory();
    const std::string commandFile = directory + name + std::string(kCommandExtension);
    std::vector<std::string> lines;
    try {
        lines = SplitLines(ReadRegularFile(directory + item));
    } catch (const std::exception& e) {
        view_.WriteTerminal("\r\n" + std::string(e.what()));
        Respond(name, kTransferError);
        RemoveFile(commandFile);
        return false;
    }
    if (const std::optional<UncarriableSpot> bad = FirstUncarriable(lines)) {
        Respond(name, std::string(kTransferError) + " " + UncarriableMessage(*bad));
        RemoveFile(commandFile);
        return false;
    }
    // The command goes only once it can no longer be met again, so a copy is never relayed twice
    // and never without its upload.
    if (!RemoveFile(commandFile)) {
        Respond(name, kTransferError);
        return false;
    }
    uploadLines_.assign(lines.begin(), lines.end());
    uploadLines_.push_front(UploadHeader(lines));
    savedCommand_ = packet;
    uploading_ = true;
    lastUploadSend_ = env_.NowMs();
    link_.Write(UploadRequest(item));
    env_.Sleep(tuning_.uploadPauseMs);
    SendUploadLines();
    return true;
}

void CommandRelay::SendUploadLines()
{
    if (uploadLines_.empty())
        return;
    std::string batch;
    int count = 0;
    for (;;) {
        lastUploadSend_ = env_.NowMs();
        uploading_ = true;
        AppendUploadLine(batch, uploadLines_.front());
        uploadLines_.pop_front();
        ++count;
        if (count % kBatchLines == 0 && uploadLines_.size() > 10) {
            link_.Write(batch);
            view_.SetStatus(2, "UpLoad " + std::to_string(uploadLines_.size()));
            env_.Sleep(tuning_.batchPauseMs);
            return; // the server's next 0x04 goes on
        }
        if (uploadLines_.empty())
            break;
    }
    batch += kEndOfUpload;
    batch += "\r\n";
    link_.Write(batch);
}

void CommandRelay::FinishUpload(bool accepted)
{
    uploading_ = false;
    uploadLines_.clear();
    if (accepted) {
        link_.Write(savedCommand_);
    } else {
        Respond(GetField(savedCommand_, kFrameField, 3), kTransferError);
        view_.WriteTerminal("Upload Checksum Fail\r\n");
    }
    savedCommand_.clear();
    view_.SetStatus(2, std::string(kStatusConnected));
}

void CommandRelay::ResetUpload()
{
    uploading_ = false;
    view_.SetStatus(2, std::string(link_.Connected() ? kStatusConnected : kStatusDisconnected));
    uploadLines_.clear();
}

// ---- the connection

void CommandRelay::OnConnected()
{
    frameOpen_ = false;
    replyAccumulator_.clear();
}

void CommandRelay::OnDisconnected()
{
    if (uploading_) {
        const TTarnSetting* connection = link_.CurrentConnection();
        Respond(GetField(savedCommand_, kFrameField, 3),
                NotConnectedResponse(connection ? connection->GetHost() : std::string()));
    }
    uploading_ = false;
    uploadLines_.clear();
    savedCommand_.clear();
}
