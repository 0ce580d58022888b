// The command relay between the editor's command directory and the server's command program.
// Received blocks come in: upload bytes and framed replies are taken out of them, and each reply
// becomes response and transfer files. Timer ticks come in: each waiting ".cmd" goes out as a
// packet, after the optional check that the command program answers, and a save first uploads the
// editor's text. Writes, files, status texts and terminal notes go out; no socket of its own.
#pragma once

#include "SessionPorts.h"
#include "TarnCommon.h"

#include <cstdint>
#include <deque>
#include <optional>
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
    // Text as shown: while the check waits, a line "OK" in it answers the check.
    void NoteShownText(std::string_view text);

    // The 500 ms timer: an upload with no line sent for too long is abandoned; with the command
    // program running and no upload under way, the waiting ".cmd" files are relayed.
    void Tick(bool commandProgramRunning);
    // Relays every waiting ".cmd".
    void ScanCommandFiles();
    // Removes every waiting ".cmd" (Go/Stop).
    void DeleteCommandFiles();
    // "&Reset Upload".
    void ResetUpload();

    // A new connection: a frame left open by an earlier one is no part of it.
    void OnConnected();
    // The connection is gone: an upload's request can never be answered now, so the editor is told.
    void OnDisconnected();

    bool Scanning() const { return scanning_; }
    bool Uploading() const { return uploading_; }
    bool FrameOpen() const { return frameOpen_; }

private:
    enum class CheckState
    {
        Idle,
        WaitingForOk,
        OkSeen,
    };

    void HandleReply(std::string_view frame);
    void HandleUploadBytes(std::string& block);
    bool CommandProgramAnswers();
    bool StartUpload(const std::string& name, const std::string& packet, const std::string& item);
    void SendUploadLines();
    void FinishUpload(bool accepted);
    void Respond(const std::string& name, std::string_view text);
    std::vector<std::string> WaitingCommandFiles() const;

    Link& link_;
    SessionEnvironment& env_;
    SessionView& view_;
    SessionTuning tuning_;

    bool frameOpen_ = false;
    std::string replyAccumulator_;

    CheckState checkState_ = CheckState::Idle;
    std::string checkLine_;
    bool scanning_ = false;

    bool uploading_ = false;
    std::deque<std::string> uploadLines_;
    std::string savedCommand_;
    int64_t lastUploadSend_ = 0;
};
