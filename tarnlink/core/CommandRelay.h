// The command relay between the editor's command directory and the server's command program.
// Received blocks come in: upload bytes and framed replies are taken out of them, and each reply
// becomes response and transfer files. Timer ticks come in: each waiting ".cmd" goes out as a
// packet, after the optional check that the command program answers, and a save first uploads the
// editor's text. Writes, files, status texts and terminal notes go out; no socket of its own.
#pragma once

#include "tarnlink/core/SessionPorts.h"
#include "tarnlink/core/TarnCommon.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CommandRelay
{
public:
    // What the relay asks of the session that carries it.
    class Link
    {
    public:
        virtual ~Link() = default;
        virtual bool Connected() const = 0;
        // Sent as Telnet data; dropped while not connected.
        virtual void Write(std::string_view text) = 0;
        // Bytes written that the server has not read yet.
        virtual std::size_t Unsent() const = 0;
        // None while no connection is chosen: nothing is relayed or answered.
        virtual const TTarnSetting* CurrentConnection() const = 0;
        // Where the editor's ".cmd" files wait and the answers go, ending in "/".
        virtual std::string CommandDirectory() const = 0;
        // A framed reply arrived, before it is turned into files.
        virtual void ReplyArrived() = 0;
    };

    CommandRelay(Link& link, SessionEnvironment& environment, SessionView& view, SessionTuning tuning);

    // Takes the upload bytes and the framed replies out of a received block (Telnet already
    // removed) and returns the text left for the display; nothing when the block went into a reply
    // that is still open.
    std::optional<std::string> TakeReplies(std::string block);
    // Text as shown: while the check waits, the word "OK" in it answers the check.
    void NoteShownText(std::string_view text);

    // The 500 ms timer: an upload with no line sent for too long is abandoned; with the command
    // program running and no upload under way, the waiting ".cmd" files are relayed, and while
    // the connection is down each is answered that it is not connected.
    void Tick(bool commandProgramRunning);
    // The wake-up the relay asked for (SessionEnvironment::WakeAfter): the upload's next batch once
    // its pause is over, or the scan once the check has its "OK" or its time is up.
    void Wake();
    // Relays every waiting ".cmd"; with the check on, the relay goes on once the check is answered.
    void ScanCommandFiles();
    // Removes every waiting ".cmd" (Go/Stop).
    void DeleteCommandFiles();
    // "&Reset Upload", and an upload with no line sent for too long: the upload is ended on the wire
    // (its end marker, which the command program refuses as incomplete, so it reads commands again)
    // and its request is answered "[201] Error in Data Transfer." at once.
    void ResetUpload();

    // A new connection: a frame left open by an earlier one is no part of it.
    void OnConnected();
    // The connection is gone: the requests sent and not answered yet, an upload's among them, can
    // never be answered now, so the editor is told at once.
    void OnDisconnected();

    bool Scanning() const { return scanning_; }
    bool Checking() const { return checkState_ != CheckState::Idle; }
    bool Uploading() const { return uploading_; }
    bool FrameOpen() const { return frameOpen_; }

private:
    enum class CheckState
    {
        Idle,
        WaitingForOk,
        OkSeen,
    };

    void OpenFrame();
    // The frame so far is no reply: its bytes join the shown text.
    void ReleaseFrame(std::string& shown);
    void TakeHeaderByte(char c, std::string& shown);
    void HandleReply(std::string_view frame);
    void HandleUploadBytes(std::string& block);
    void StartCheck();
    // Goes on with the scan when the check has its answer or its time is up.
    void ContinueCheckedScan();
    void RelayFiles(const std::vector<std::string>& files, bool checkFailed);
    bool StartUpload(const std::string& commandFile, const std::string& name, const std::string& packet,
                     const std::string& item);
    // Sends the batches the server has asked for, one per pause; asks for a wake-up for the rest.
    void SendDueBatches();
    void SendUploadBatch();
    void FinishUpload(bool accepted);
    void EndUploadState();
    // Removes a ".cmd" before its request is sent or answered, so that none is met again. False when
    // it cannot be: gone meanwhile (taken back by the editor: nothing to do), or left in place, which
    // is answered once with the reason (when answerable) and never met again.
    bool TakeCommandFile(const std::string& path, const std::string& name, bool answerable = true);
    // Writes the answer the editor waits for; the user is told when that fails.
    void Respond(const std::string& name, std::string_view text);
    void TellNotAnswered(const std::string& name, const std::string& what);
    void Awaiting(const std::string& name);
    // The ".cmd" files to handle: those waiting, less any left in place before.
    std::vector<std::string> WaitingCommandFiles();

    Link& link_;
    SessionEnvironment& env_;
    SessionView& view_;
    SessionTuning tuning_;

    // A 0x9F opened a frame that may still be a reply; its bytes wait here, 0x9F included.
    bool frameOpen_ = false;
    bool inBody_ = false; // past the 16 header lines
    int headerSeparators_ = 0;
    std::string replyAccumulator_;

    // Requests sent and not answered yet, oldest first: told "not connected" when the connection ends.
    std::deque<std::string> awaiting_;
    // ".cmd" files that could not be removed and have been answered: never sent, nor met again.
    std::set<std::string> stuck_;

    CheckState checkState_ = CheckState::Idle;
    // The text received during the check ends in "OK" after a word's start: the answer, unless
    // more of the same word follows.
    bool okAtEnd_ = false;
    // The last two characters received during the check (a word starts after the first).
    char before_[2] = {' ', ' '};
    int64_t checkSentAt_ = 0;
    int64_t lastTextMs_ = 0;
    bool scanning_ = false;

    bool uploading_ = false;
    std::deque<std::string> uploadLines_;
    std::string savedCommand_;
    int64_t lastUploadSend_ = 0;
    size_t batchesAsked_ = 0; // 0x04 received (the first batch counts as asked) not yet answered
    int64_t nextBatchAt_ = 0; // no batch before this: the pause after the request or a batch
    // An upload the relay ended: the server's answer to it (0x05 or 0x06) and any 0x04 still on the
    // way are taken out of the text rather than shown.
    bool abandonedUpload_ = false;
};
