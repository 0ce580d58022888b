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
    // Qt reads no more from the system than one piece ahead, so a flood costs no more memory than
    // that, and each piece is handled before the next is read.
    socket_.setReadBufferSize(kReadPieceBytes);
    connect(&socket_, &QTcpSocket::connected, this, &TarnSessionQt::SocketConnected);
    connect(&socket_, &QTcpSocket::disconnected, this, &TarnSessionQt::SocketDisconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TarnSessionQt::SocketError);
    connect(&socket_, &QTcpSocket::readyRead, this, &TarnSessionQt::ReadPieces);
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
    // The session goes first; the socket, closing after it, reports to no one.
    socket_.disconnect();
    socket_.abort();
    timer_.stop();
    wakeTimer_.stop();
}

bool TarnSessionQt::Connected() const
{
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void TarnSessionQt::Connect(const std::string& host, int port)
{
    readPiece_.resize(kReadPieceBytes);
    socket_.abort();
    connecting_ = true;
    connectTimer_.start();
    socket_.connectToHost(Latin1(host), static_cast<quint16>(port));
}

void TarnSessionQt::Disconnect()
{
    connecting_ = false;
    connectTimer_.stop();
    socket_.abort();
    // abort() may close without a signal; the session hears of it once either way.
    SocketDisconnected();
}

void TarnSessionQt::SendRaw(std::string_view bytes)
{
    if (overflowing_ || !Connected())
        return;
    if (socket_.bytesToWrite() + static_cast<qint64>(bytes.size()) > kMaxQueuedBytes) {
        overflowing_ = true;
        // Told and closed once the work at hand is done, not in the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { session_.OnPeerNotReading(); }, Qt::QueuedConnection);
        return;
    }
    // Queued, and what the system takes now handed to it.
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket_.flush();
}

std::size_t TarnSessionQt::Unsent() const
{
    return static_cast<std::size_t>(socket_.bytesToWrite());
}

void TarnSessionQt::ReadPieces()
{
    while (socket_.bytesAvailable() > 0) {
        const qint64 got = socket_.read(readPiece_.data(), kReadPieceBytes);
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
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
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
        const QString message = socket_.errorString();
        socket_.abort();
        session_.OnConnectFailed(message.toStdString());
    } else if (!Connected()) {
        SocketDisconnected();
    }
}

void TarnSessionQt::ConnectTimedOut()
{
    if (!connecting_)
        return;
    connecting_ = false;
    socket_.abort();
    session_.OnConnectFailed("Server not responding.");
}
