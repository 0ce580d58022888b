// The session's Qt side: a TCP socket on the main thread, the relay's 500 ms timer and its
// wake-ups around the display-free TarnSession. Received bytes go to the session in pieces of at
// most kReadPieceBytes, which it handles one at a time; nothing here interprets them. What waits
// to be sent is bounded: a server that leaves more than kMaxQueuedBytes unread is disconnected.
#pragma once

#include "tarnlink/core/TarnSession.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <map>
#include <vector>

class TarnSessionQt : public QObject, private SessionPort, private SessionEnvironment
{
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kTickMs = 500;
    // While the window lags behind a flood, each piece is painted once when it paints every block:
    // larger pieces paint the same stream fewer times, and one still takes only a few milliseconds.
    static constexpr qint64 kReadPieceBytes = 256 * 1024;
    static constexpr qint64 kMaxQueuedBytes = 64 * 1024 * 1024;

    TarnSessionQt(SessionView& view, std::string exeDirectory = ProgramDirectory(), SessionTuning tuning = {},
                  QObject* parent = nullptr);
    ~TarnSessionQt() override;

    TarnSession& Session() { return session_; }
    // Bytes written that the server has not read yet.
    std::size_t UnsentBytes() const { return Unsent(); }
    // The relay's timer interval (500 ms; shorter only for measuring).
    void SetTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }

private:
    bool Connected() const override;
    void Connect(const std::string& host, int port) override;
    void Disconnect() override;
    void SendRaw(std::string_view bytes) override;
    std::size_t Unsent() const override;

    int64_t NowMs() override;
    void WakeAfter(int milliseconds) override;
    void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) override;
    bool StillRunning(const std::string& program, const std::vector<std::string>& arguments) override;

    void ReadPieces();
    void SocketConnected();
    void SocketDisconnected();
    void SocketError();
    void ConnectTimedOut();

    QTcpSocket socket_;
    QTimer timer_;
    QTimer connectTimer_;
    QTimer wakeTimer_;
    std::vector<char> readPiece_; // kReadPieceBytes once connecting
    bool connecting_ = false;
    bool reportedConnected_ = false;
    // The process started last for each program and arguments (joined by NULs).
    std::map<std::string, qint64> started_;
    bool overflowing_ = false; // more than kMaxQueuedBytes unread: nothing more is queued
    TarnSession session_;
};
