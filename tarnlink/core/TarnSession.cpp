#include "tarnlink/core/TarnSession.h"

#include "common/ScopedFlag.h"
#include "protocol/ReplyFiles.h"

#include <filesystem>

TarnSession::TarnSession(SessionPort& port, SessionEnvironment& environment, SessionView& view,
                         std::string exeDirectory, SessionTuning tuning)
    : port_(port), env_(environment), view_(view), exeDirectory_(std::move(exeDirectory)),
      maxUnsentBytes_(tuning.maxUnsentBytes), telnet_([this](std::string_view answer) {
          // A server that sends option requests and never reads the answers gets none once too
          // many wait: they would pile up without end.
          if (port_.Unsent() <= maxUnsentBytes_)
              port_.SendRaw(answer);
      }),
      relay_(*this, environment, view, tuning)
{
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
    return relay::CommandDirectory(exeDirectory_, current_->ConnectionName());
}

// ---- Go/Stop and the connect reactions

void TarnSession::GoStop()
{
    if (!current_)
        return;
    view_.SetLaunchEditorEnabled(false);
    relay_.DeleteCommandFiles();
    view_.ShowTerminalTab();
    if (port_.Connected() || connecting_) {
        connecting_ = false;
        port_.Disconnect();
        commandProgramRunning_ = false;
        view_.SetGoCaption(std::string(kCaptionGo));
        return;
    }
    const std::string host = current_->GetHost();
    if (host.empty())
        return;
    int port = 0;
    try {
        port = PortFromText(current_->Value("PORT"));
    } catch (const EInputError& error) {
        // Never wrapped round to another port.
        view_.ShowError(error.what());
        return;
    }
    // Set before connecting, so a challenge that comes at once is not missed.
    if (login_)
        login_->BeforeConnect(*current_);
    connecting_ = true;
    port_.Connect(host, port);
}

void TarnSession::OnConnected()
{
    connecting_ = false;
    wasConnected_ = true;
    telnet_.Reset();
    relay_.OnConnected();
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

void TarnSession::OnPeerNotReading()
{
    if (!port_.Connected())
        return;
    view_.ShowError("The server at " + (current_ ? current_->GetHost() : std::string()) +
                    " does not read what is sent to it; the session has been closed.");
    port_.Disconnect();
}

void TarnSession::OnDisconnected()
{
    connecting_ = false;
    if (wasConnected_) {
        wasConnected_ = false;
        view_.SetStatus(2, std::string(kStatusDisconnected));
        view_.SetGoCaption(std::string(kCaptionGo));
        relay_.OnDisconnected();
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
    if (port_.Connected() && !text.empty())
        port_.SendRaw(TelnetClient::Encode(text));
}

void TarnSession::WriteLn(std::string_view text)
{
    Write(std::string(text) + "\r\n");
}

void TarnSession::WriteFromTerminal(std::string_view bytes)
{
    if (port_.Unsent() <= maxUnsentBytes_)
        Write(bytes);
}

void TarnSession::SendChar(char c)
{
    if (port_.Connected())
        port_.SendRaw(telnet_.EncodeChar(c));
}

// ---- the data handler

void TarnSession::Receive(std::string_view bytes)
{
    std::string block = telnet_.Receive(bytes);
    if (block.empty())
        return;
    pendingBlocks_.push_back(std::move(block));
    // A block that arrives while one is handled (through waiting that lets events in) waits its turn.
    if (handlingBlocks_)
        return;
    ScopedFlag handling(handlingBlocks_);
    while (!pendingBlocks_.empty()) {
        std::string next = std::move(pendingBlocks_.front());
        pendingBlocks_.pop_front();
        HandleBlock(std::move(next));
    }
}

void TarnSession::HandleBlock(std::string block)
{
    view_.ToggleActivityLamp();
    const std::optional<std::string> text = relay_.TakeReplies(std::move(block));
    if (!text)
        return;
    if (login_) {
        try {
            login_->Match(*text, CurrentConnection());
        } catch (const std::exception&) {
            // a failed send of the login leaves the session as it is
        }
    }
    if (text->empty())
        return;
    view_.CaptureText(*text);
    relay_.NoteShownText(*text);
    view_.WriteTerminal(*text);
}

void TarnSession::ReplyArrived()
{
    // The first reply: the window shrinks and the editor starts, each when its menu check asks
    // for it, and no second editor starts while one started for this connection still runs.
    const bool firstReply = !commandProgramRunning_;
    if (firstReply && !isShrunk_ && shrinkOnSvcConnect_) {
        isShrunk_ = true;
        view_.ShrinkToTerminal();
    }
    // Set before the editor starts, which would otherwise be told the command program is not running.
    commandProgramRunning_ = true;
    if (firstReply && launchOnConnect_ && current_ && !env_.StillRunning(EditorProgram(), EditorArguments()))
        LaunchEditor();
    else
        view_.FocusTerminal();
    if (login_)
        login_->ReplyArrived();
}

// ---- the timer

void TarnSession::Tick()
{
    if (relay_.Scanning())
        return; // the timer stands still while a scan runs
    view_.SetLaunchEditorEnabled(commandProgramRunning_);
    view_.SetConnectionBoxEnabled(!port_.Connected());
    relay_.Tick(commandProgramRunning_);
}

// ---- the editor and the window size

void TarnSession::LaunchEditor()
{
    if (!port_.Connected() || !current_)
        return;
    if (!commandProgramRunning_)
        view_.ShowMessage(std::string(kEditorNotRunning));
    std::error_code ignored;
    std::filesystem::create_directories(CommandDirectory(), ignored);
    env_.StartProgram(EditorProgram(), EditorArguments(), exeDirectory_);
}

std::string TarnSession::EditorProgram() const
{
    return exeDirectory_ + std::string(kEditorProgram);
}

std::vector<std::string> TarnSession::EditorArguments() const
{
    return {"path=" + CommandDirectory()};
}

void TarnSession::RestoreWindowSize()
{
    isShrunk_ = false;
    view_.RestoreWindowSize();
}
