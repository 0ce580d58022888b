#include "tarnlink/app/TarnSessionQt.h"

#include "tarnlink/app/FileNameText.h"
#include "tarnlink/app/Latin1Text.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace {

// A program and its arguments as /proc shows a command line: each followed by a NUL.
std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = program + '\0';
    for (const std::string& argument : arguments)
        line += argument + '\0';
    return line;
}

} // namespace

TarnSessionQt::TarnSessionQt(SessionView& view, std::string exeDirectory, SessionTuning tuning,
                             QObject* parent)
    : QObject(parent), session_(*this, *this, view, std::move(exeDirectory), tuning)
{
    wakeTimer_.setSingleShot(true);
    connect(&wakeTimer_, &QTimer::timeout, this, [this] { session_.Wake(); });
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(kConnectTimeoutMs);
    connect(&connectTimer_, &QTimer::timeout, this, &TarnSessionQt::ConnectTimedOut);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] { session_.Tick(); });
    timer_.start();
}

TarnSessionQt::~TarnSessionQt()
{
    // The session goes first; a socket closing after it must not report to it (it reports to no one
    // once it goes).
    socket_.reset();
    timer_.stop();
    wakeTimer_.stop();
}

bool TarnSessionQt::Connected() const
{
    return socket_ && socket_->IsConnected();
}

void TarnSessionQt::Connect(const std::string& host, int port)
{
    if (!socket_) {
        try {
            // Qt reads no more from the system than one piece ahead, so a flood costs no more memory
            // than that, and each piece is handled before the next is read.
            socket_ = MakeSessionSocket({[this] { SocketConnected(); }, [this] { SocketDisconnected(); },
                                         [this] { SocketError(); }, [this] { ReadPieces(); }},
                                        kReadPieceBytes);
        } catch (const std::exception& e) {
            session_.OnConnectFailed(e.what());
            return;
        }
        readPiece_.resize(kReadPieceBytes);
    }
    socket_->Abort();
    connecting_ = true;
    connectTimer_.start();
    socket_->ConnectToHost(Latin1(host), static_cast<uint16_t>(port));
}

void TarnSessionQt::Disconnect()
{
    connecting_ = false;
    connectTimer_.stop();
    if (socket_)
        socket_->Abort();
    // abort() may close without a signal; the session hears of it once either way.
    SocketDisconnected();
}

void TarnSessionQt::SendRaw(std::string_view bytes)
{
    if (overflowing_ || !Connected())
        return;
    if (socket_->BytesToWrite() + static_cast<qint64>(bytes.size()) > kMaxQueuedBytes) {
        overflowing_ = true;
        // Told and closed once the work at hand is done, not in the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { session_.OnPeerNotReading(); }, Qt::QueuedConnection);
        return;
    }
    socket_->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::size_t TarnSessionQt::Unsent() const
{
    return socket_ ? static_cast<std::size_t>(socket_->BytesToWrite()) : 0;
}

void TarnSessionQt::ReadPieces()
{
    while (socket_->BytesAvailable() > 0) {
        const qint64 got = socket_->Read(readPiece_.data(), kReadPieceBytes);
        if (got <= 0)
            return;
        session_.Receive(std::string_view(readPiece_.data(), static_cast<size_t>(got)));
    }
}

int64_t TarnSessionQt::NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TarnSessionQt::WakeAfter(int milliseconds)
{
    wakeTimer_.start(std::max(0, milliseconds));
}

void TarnSessionQt::StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& workingDirectory)
{
    // The program, its directory and the editor's "path=" are file names: the program receives
    // the bytes they have on disk.
    QStringList list;
    for (const std::string& argument : arguments)
        list << FileNameText(argument);
    qint64 pid = 0;
    if (QProcess::startDetached(FileNameText(program), list, FileNameText(workingDirectory), &pid))
        started_[CommandLine(program, arguments)] = pid;
}

bool TarnSessionQt::StillRunning(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string commandLine = CommandLine(program, arguments);
    const auto found = started_.find(commandLine);
    if (found == started_.end())
        return false;
    // The process id may have been given to another program since: the command line must end
    // as it was started (a script shows its interpreter first).
    std::ifstream file("/proc/" + std::to_string(found->second) + "/cmdline", std::ios::binary);
    const std::string running((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const bool same =
        running.size() >= commandLine.size() &&
        running.compare(running.size() - commandLine.size(), commandLine.size(), commandLine) == 0 &&
        (running.size() == commandLine.size() || running[running.size() - commandLine.size() - 1] == '\0');
    if (!same)
        started_.erase(found);
    return same;
}

void TarnSessionQt::SocketConnected()
{
    connecting_ = false;
    overflowing_ = false;
    connectTimer_.stop();
    // Typed keys and relayed packets are small: each goes at once.
    socket_->SetLowDelay();
    reportedConnected_ = true;
    session_.OnConnected();
}

void TarnSessionQt::SocketDisconnected()
{
    if (!reportedConnected_)
        return;
    reportedConnected_ = false;
    session_.OnDisconnected();
}

void TarnSessionQt::SocketError()
{
    if (connecting_) {
        connecting_ = false;
        connectTimer_.stop();
        const QString message = socket_->ErrorString();
        socket_->Abort();
        session_.OnConnectFailed(message.toStdString());
    } else if (!socket_->IsConnected()) {
        SocketDisconnected();
    }
}

void TarnSessionQt::ConnectTimedOut()
{
    if (!connecting_)
        return;
    connecting_ = false;
    socket_->Abort();
    session_.OnConnectFailed("Server not responding.");
}
