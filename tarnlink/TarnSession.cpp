/*
 * Drives one terminal connection together with a file exchange with an editor through a
 * per-connection command directory. Bytes from the port pass through the telnet layer into
 * Receive, which queues blocks and handles them one at a time. HandleBlock cuts out framed
 * replies, which become reply files, acts on upload bytes and check answers, and shows the
 * remaining text. Tick, called on a timer, scans for ".cmd" files and relays each as a packet,
 * optionally after a check round trip. A copy into the editor's working file first uploads its
 * item in batches paced by the server. The flags are shared by these paths, which can re-enter one
 * another through env_.ProcessEvents while a check waits.
 */
#include "TarnSession.h"

#include "OmbryFileManip.h"
#include "OmbryStringManip.h"
#include "CommandPacket.h"
#include "RelayProtocol.h"
#include "ReplyFiles.h"
#include "SafeFile.h"
#include "TextLines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

using namespace relay;

namespace {

// Command files over 1 MiB are refused by ReadRegularFile instead of being read.
constexpr size_t kMaxCommandFileBytes = 1u << 20;
// Limits checkLine_ so a long run of text without a line break cannot make it grow without end.
constexpr size_t kMaxCheckLine = 64;

bool IsDirectory(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows links, so a link to a directory also counts as a directory.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything under that name: a link or a pipe is there too, and must not pass for a missing file.
bool NameExists(const std::string& path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a dangling link still counts as present.
    return ::lstat(path.c_str(), &info) == 0;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string Trimmed(std::string_view text)
{
    // Only blanks are trimmed, not tabs; text made only of blanks gives an empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Clears a flag however the scope ends.
class FlagGuard
{
public:
    // The flag is true exactly for the guard's scope and is cleared even when an exception leaves
    // it.
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

} // namespace

TarnSession::TarnSession(SessionPort& port, SessionEnvironment& environment, SessionView& view,
                         std::string exeDirectory, SessionTuning tuning)
    : port_(port), env_(environment), view_(view), exeDirectory_(std::move(exeDirectory)), tuning_(tuning),
      telnet_([this](std::string_view answer) { port_.SendRaw(answer); })
{
    // A trailing '/' lets later paths be built by plain concatenation.
    if (exeDirectory_.empty() || exeDirectory_.back() != '/')
        exeDirectory_ += '/';
}

void TarnSession::SetCurrentConnection(std::optional<TTarnSetting> connection)
{
    current_ = std::move(connection);
}

const TTarnSetting* TarnSession::CurrentConnection() const
{
    return current_ ? &*current_ : nullptr;
}

std::string TarnSession::CommandDirectory() const
{
    if (!current_)
        return {};
    // One directory for each connection, named after the escaped connection name; it is empty
    // without a connection.
    return exeDirectory_ + EscapeFileName(current_->ConnectionName()) + "/";
}

// ---- Go/Stop and the connect reactions

void TarnSession::GoStop()
{
    if (!current_)
        return;
    view_.SetLaunchEditorEnabled(false);
    // Command files still waiting are deleted on every press, whether it connects or disconnects,
    // so no request outlives the session it was written for.
    DeleteCommandFiles();
    view_.ShowTerminalTab();
    // A connection still being made counts as connected, so a second press cancels it.
    if (port_.Connected() || connecting_) {
        connecting_ = false;
        port_.Disconnect();
        commandProgramRunning_ = false;
        view_.SetGoCaption(std::string(kCaptionGo));
        return;
    }
    const std::string host = current_->GetHost();
    // Without a host nothing happens and connecting_ stays false.
    if (host.empty())
        return;
    // Set before connecting, so a challenge that comes at once is not missed.
    if (login_)
        login_->BeforeConnect(*current_);
    connecting_ = true;
    port_.Connect(host, current_->GetPort());
}

void TarnSession::OnConnected()
{
    connecting_ = false;
    wasConnected_ = true;
    telnet_.Reset();
    // A frame left open by an earlier session is no part of this one.
    frameOpen_ = false;
    replyAccumulator_.clear();
    pendingBlocks_.clear();

    view_.SetStatus(2, std::string(kStatusConnected));
    view_.SetTerminalEnabled(true);
    view_.SyncProfileBox();
    if (login_ && current_) {
        login_->Connected(*current_);
        login_->ConnectReaction(*current_);
    }
    view_.SetConnectionBoxEnabled(false);
    view_.SetGoCaption(std::string(kCaptionStop));
}

void TarnSession::OnConnectFailed(const std::string& message)
{
    connecting_ = false;
    view_.SetGoCaption(std::string(kCaptionGo));
    view_.ShowError(message);
}

void TarnSession::OnDisconnected()
{
    connecting_ = false;
    // wasConnected_ separates the end of a real session from the end of a failed attempt; only the
    // first updates the status, the window and any upload that was running.
    if (wasConnected_) {
        wasConnected_ = false;
        view_.SetStatus(2, std::string(kStatusDisconnected));
        view_.SetGoCaption(std::string(kCaptionGo));
        if (uploading_) {
            // The request can never be answered now: tell the editor instead of letting it wait.
            const std::string name = GetField(savedCommand_, kFrameField, 3);
            Respond(name, NotConnectedResponse(current_ ? current_->GetHost() : std::string()));
        }
        uploading_ = false;
        uploadLines_.clear();
        savedCommand_.clear();
        RestoreWindowSize();
        view_.SetLaunchEditorEnabled(false);
    }
    telnet_.Reset();
    view_.SetStatus(2, std::string(kStatusNotConnected));
    view_.SetGoCaption(std::string(kCaptionGo));
    commandProgramRunning_ = false;
    view_.WriteTerminal("Disconnected.\r\n");
    view_.SetTerminalEnabled(false);
    view_.ResetActivityLamp();
    view_.SetConnectionBoxEnabled(true);
}

// ---- writing

void TarnSession::Write(std::string_view text)
{
    // Text is dropped when the port is not connected.
    if (port_.Connected() && !text.empty())
        port_.SendRaw(TelnetClient::Encode(text));
}

void TarnSession::WriteLn(std::string_view text)
{
    Write(std::string(text) + "\r\n");
}

void TarnSession::SendChar(char c)
{
    if (port_.Connected())
        port_.SendRaw(telnet_.EncodeChar(c));
}

// ---- the data handler

void TarnSession::Receive(std::string_view bytes)
{
    // The telnet layer takes out the protocol bytes; an empty result means the bytes were
    // negotiation only.
    std::string block = telnet_.Receive(bytes);
    if (block.empty())
        return;
    pendingBlocks_.push_back(std::move(block));
    // A block that arrives while one is handled (through waiting that lets events in) waits its turn.
    if (handlingBlocks_)
        return;
    // The guard clears the flag even if HandleBlock throws; any blocks still queued are then
    // handled on the next Receive.
    FlagGuard handling(handlingBlocks_);
    while (!pendingBlocks_.empty()) {
        std::string next = std::move(pendingBlocks_.front());
        pendingBlocks_.pop_front();
        HandleBlock(std::move(next));
    }
}

void TarnSession::HandleBlock(std::string block)
{
    view_.ToggleActivityLamp();
    // Upload control bytes are acted on and taken out before frames are looked for.
    if (uploading_)
        HandleUploadBytes(block);

    // Text that goes to the display as it is, without looking for frames in it.
    std::string shown;
    if (frameOpen_) {
        const size_t end = block.find(kFrameEnd);
        const size_t taken = end == std::string::npos ? block.size() : end;
        // A frame that, with this block's share, would pass tuning_.maxFrameBytes is given up and
        // shown as text.
        if (replyAccumulator_.size() + taken > tuning_.maxFrameBytes) {
            // Larger than any item can be: no reply, so its text is shown.
            frameOpen_ = false;
            // The accumulator begins with the frame's start byte, so the shown text includes it.
            shown = std::move(replyAccumulator_) + block.substr(0, taken);
            replyAccumulator_.clear();
            block.erase(0, taken);
        } else if (end == std::string::npos) {
            replyAccumulator_ += block;
            return;
        } else {
            replyAccumulator_.append(block, 0, end);
            // end + 1 also drops the end byte itself.
            block.erase(0, end + 1);
            frameOpen_ = false;
            // The reply is passed with its start byte and without its end byte, the same as a
            // frame found whole inside one block.
            HandleServiceReply(replyAccumulator_);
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
                // An unfinished frame stays open across blocks unless it is already too large, in
                // which case it is shown as text.
                if (block.size() - start > tuning_.maxFrameBytes) {
                    rest.append(block, start);
                } else {
                    replyAccumulator_.assign(block, start);
                    frameOpen_ = true;
                }
                break;
            }
            HandleServiceReply(std::string_view(block).substr(start, end - start));
            from = end + 1;
        }
        block = std::move(rest);
    }
    if (!shown.empty())
        block = shown + block;

    if (login_) {
        try {
            // The login sees the text without frames, even when that text is empty.
            login_->Match(block);
        } catch (const std::exception&) {
            // a failed send of the login leaves the session as it is
        }
    }
    if (block.empty())
        return;
    view_.CaptureText(block);
    // Only while a check waits for its answer (state 1); NoteCheckAnswer moves it to 2.
    if (checkState_ == 1)
        NoteCheckAnswer(block);
    view_.WriteTerminal(block);
}

// While uploading, the server's 0x04 asks for the next batch, and the first of 0x06 (accepted)
// and 0x05 (refused) decides the outcome. Each byte acted on is taken out of the text.
void TarnSession::HandleUploadBytes(std::string& block)
{
    // Only the first outcome byte counts. An acceptance is handled before any batch is sent:
    // FinishUpload empties uploadLines_, so a 0x04 in the same block makes SendUploadLines return
    // at once.
    const size_t outcome = block.find_first_of(std::string{kUploadAccepted, kUploadRefused});
    const bool accepted = outcome != std::string::npos && block[outcome] == kUploadAccepted;
    if (accepted) {
        block.erase(outcome, 1);
        FinishUpload(true);
    }
    // std::erase returns how many 0x04 bytes it removed, and each one sends one batch.
    for (size_t batches = std::erase(block, kNextBatch); batches > 0; --batches)
        SendUploadLines();
    if (outcome != std::string::npos && !accepted) {
        // The refused byte is searched again because erasing the 0x04 bytes can move it from
        // outcome.
        block.erase(block.find(kUploadRefused), 1);
        FinishUpload(false);
    }
}

// The check's answer is a line that is "OK", not "OK" anywhere in the text.
void TarnSession::NoteCheckAnswer(std::string_view text)
{
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // A line longer than kMaxCheckLine keeps only its first 64 characters before it is
            // compared.
            if (Trimmed(checkLine_) == kCheckAnswer)
                checkState_ = 2;
            checkLine_.clear();
        } else if (checkLine_.size() < kMaxCheckLine) {
            checkLine_ += c;
        }
    }
}

// ---- replies

void TarnSession::HandleServiceReply(std::string_view reply)
{
    // On the first reply, with shrinking enabled, the window shrinks once and the editor is
    // started. commandProgramRunning_ is set before LaunchEditor so that no "not running" message
    // appears.
    if (!isShrunk_ && shrinkOnSvcConnect_ && !commandProgramRunning_) {
        isShrunk_ = true;
        view_.ShrinkToTerminal();
        commandProgramRunning_ = true;
        LaunchEditor();
    } else {
        view_.FocusTerminal();
    }
    // Any reply marks the command program as running, which lets Tick scan for command files.
    commandProgramRunning_ = true;
    if (login_)
        login_->ReplyArrived();

    const std::optional<Reply> parsed = ParseReply(reply);
    // An unreadable reply, or one without a connection, is dropped, but the state changes above
    // still happen.
    if (!parsed || !current_)
        return;
    try {
        WriteReplyFiles(CommandDirectory(), *parsed);
    } catch (const std::exception&) {
        // a response that cannot be written is dropped
    }
}

void TarnSession::Respond(const std::string& name, std::string_view text)
{
    // The name must pass IsTransferFileName so the response file stays inside the command
    // directory.
    if (name.empty() || !IsTransferFileName(name) || !current_)
        return;
    try {
        WriteResponseFile(CommandDirectory(), name, {std::string(text)});
    } catch (const std::exception&) {
        // a response that cannot be written is dropped
    }
}

// ---- the timer and the scan

void TarnSession::Tick()
{
    if (scanning_)
        return; // the timer stands still while a scan runs
    // The editor can be launched only after the command program has answered.
    view_.SetLaunchEditorEnabled(commandProgramRunning_);
    view_.SetConnectionBoxEnabled(!port_.Connected());
    // An upload with no send for longer than tuning_.uploadStallMs is stopped.
    if (uploading_ && env_.NowMs() - lastUploadSend_ > tuning_.uploadStallMs)
        ResetUpload();
    // No scan runs while an upload is in progress, so only one copy is handled at a time.
    if (!uploading_ && commandProgramRunning_)
        ScanCommandFiles();
}

std::vector<std::string> TarnSession::WaitingCommandFiles() const
{
    // Plain files only: "count" CR, then each name followed by LF.
    const std::string listing = ListDirectory(CommandDirectory() + "*.cmd", 0, loName);
    std::vector<std::string> files;
    // TextAfter skips the count before the first CR.
    for (const std::string& name : SplitLines(TextAfter(listing, "\r")))
        if (!name.empty())
            files.push_back(name);
    return files;
}

void TarnSession::DeleteCommandFiles()
{
    const std::string directory = CommandDirectory();
    for (const std::string& file : WaitingCommandFiles())
        RemoveFile(directory + file);
}

void TarnSession::ScanCommandFiles()
{
    if (scanning_ || !current_)
        return;
    // The guard also halts Tick for the whole scan, including the check's wait.
    FlagGuard scanning(scanning_);
    const std::string directory = CommandDirectory();
    if (!IsDirectory(directory))
        return;
    const std::vector<std::string> files = WaitingCommandFiles();
    if (files.empty())
        return;

    const bool check = current_->GetScrivelCheck();
    bool failed = false;
    // The check runs only while connected; if the port is down, failed stays false and each file
    // gets a not-connected response instead.
    if (check && port_.Connected()) {
        view_.SetStatus(1, std::string(kStatusChecking));
        checkState_ = 1;
        checkLine_.clear();
        // kCheckLine already ends in CR LF and WriteLn adds another.
        WriteLn(std::string(kCheckLine) + "\r\n");
        const int64_t sent = env_.NowMs();
        // ProcessEvents lets Receive run and reach NoteCheckAnswer. For example, a 2000 ms wait
        // polled every 100 ms sleeps about 20 times before the check fails.
        while (checkState_ != 2 && env_.NowMs() - sent <= tuning_.checkWaitMs) {
            env_.ProcessEvents();
            if (checkState_ != 2)
                env_.Sleep(tuning_.checkPollMs);
        }
        failed = checkState_ != 2;
        // Back to 0, so later text is no longer read as a check answer.
        checkState_ = 0;
    }
    // Waiting let other events run, and one of them may have cleared the connection.
    if (!current_)
        return; // the connection was changed while the check waited

    for (const std::string& file : files) {
        const std::string path = directory + file;
        // The listing holds only names ending in ".cmd"; the part before that is the request name
        // used for responses.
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
        // After a failed check, the first readable file is answered and removed, and the rest wait
        // for a later scan.
        if (failed && check) {
            Respond(name, kNotInCommandProgram);
            RemoveFile(path);
            return;
        }
        if (!port_.Connected()) {
            Respond(name, NotConnectedResponse(current_->GetHost()));
            RemoveFile(path);
            continue;
        }
        // The content is rejoined with CR LF line breaks, and field 3 is set to the request name
        // so that replies and responses carry it.
        const std::string packet = SetField(JoinCrLf(SplitLines(content)), kFrameField, 3, name);
        if (packet.find(kFrameStart) == std::string::npos || packet.find(kFrameEnd) == std::string::npos) {
            Respond(name, "[201] ERROR: " + name + " is not a command.");
            RemoveFile(path);
            continue;
        }
        // A copy into the working file must name a safe item. If the item file exists it is
        // uploaded first and the scan stops; if the upload was answered with an error, the next
        // file follows. A missing item is relayed as a plain command.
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
        Write(packet);
        RemoveFile(path);
    }
}

// ---- the upload

// True when the upload went out; false when the request was answered with an error instead.
bool TarnSession::StartUpload(const std::string& name, const std::string& packet, const std::string& item)
{
    const std::string directory = CommandDirectory();
    const std::string commandFile = directory + name + std::string(kCommandExtension);
    std::vector<std::string> lines;
    try {
        // The item file is read without the size limit used for command files.
        lines = SplitLines(ReadRegularFile(directory + item));
    } catch (const std::exception& e) {
        view_.WriteTerminal("\r\n" + std::string(e.what()));
        Respond(name, kTransferError);
        RemoveFile(commandFile);
        return false;
    }
    // Lines are checked before anything is sent, so a bad item costs only a response.
    if (const std::optional<size_t> bad = FirstUncarriableLine(lines)) {
        Respond(name, std::string(kTransferError) + " Line " + std::to_string(*bad) +
                          " holds characters that cannot be uploaded.");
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
    // The header goes first and counts only the item's own lines.
    uploadLines_.push_front(UploadHeader(lines));
    savedCommand_ = packet;
    uploading_ = true;
    // Starts the stall timer that Tick checks.
    lastUploadSend_ = env_.NowMs();
    Write(UploadRequest(item));
    // The first batch follows after tuning_.uploadPauseMs, without waiting for a 0x04.
    env_.Sleep(tuning_.uploadPauseMs);
    SendUploadLines();
    return true;
}

void TarnSession::SendUploadLines()
{
    if (uploadLines_.empty())
        return;
    std::string batch;
    int count = 0;
    for (;;) {
        // Every line appended refreshes the stall timer.
        lastUploadSend_ = env_.NowMs();
        uploading_ = true;
        AppendUploadLine(batch, uploadLines_.front());
        uploadLines_.pop_front();
        ++count;
        // A batch of 50 lines is sent to wait for the next 0x04 only when more than 10 lines
        // remain. For example, 58 lines go out as one batch with the end marker, while 65 go out
        // as 50 lines and then 15.
        if (count % kBatchLines == 0 && uploadLines_.size() > 10) {
            Write(batch);
            view_.SetStatus(2, "UpLoad " + std::to_string(uploadLines_.size()));
            env_.Sleep(tuning_.batchPauseMs);
            return; // the server's next 0x04 goes on
        }
        if (uploadLines_.empty())
            break;
    }
    // The end marker follows the last line in the same write.
    batch += kEndOfUpload;
    batch += "\r\n";
    Write(batch);
}

void TarnSession::FinishUpload(bool accepted)
{
    uploading_ = false;
    uploadLines_.clear();
    if (accepted) {
        // Only now is the held copy command relayed, after the server has accepted the upload.
        Write(savedCommand_);
    } else {
        Respond(GetField(savedCommand_, kFrameField, 3), kTransferError);
        view_.WriteTerminal("Upload Checksum Fail\r\n");
    }
    savedCommand_.clear();
    view_.SetStatus(2, std::string(kStatusConnected));
}

void TarnSession::ResetUpload()
{
    uploading_ = false;
    // The status depends on whether the port is still connected.
    view_.SetStatus(2, std::string(port_.Connected() ? kStatusConnected : kStatusDisconnected));
    uploadLines_.clear();
}

// ---- the editor and the window size

void TarnSession::LaunchEditor()
{
    if (!port_.Connected() || !current_)
        return;
    // The message shows, but the editor is started anyway.
    if (!commandProgramRunning_)
        view_.ShowMessage(std::string(kEditorNotRunning));
    const std::string directory = CommandDirectory();
    std::error_code ignored;
    // The directory is created so that the editor finds it; an error is ignored.
    std::filesystem::create_directories(directory, ignored);
    // The editor gets the command directory as a "path=" argument and is started in the program's
    // own directory.
    env_.StartProgram(exeDirectory_ + std::string(kEditorProgram), {"path=" + directory}, exeDirectory_);
}

void TarnSession::RestoreWindowSize()
{
    isShrunk_ = false;
    view_.RestoreWindowSize();
}
