// The session's Qt side: a QTcpSocket on the main thread and the relay's 500 ms timer around the
// display-free TarnSession. Received bytes go straight to the session, which handles its blocks
// one at a time; nothing here interprets them.
#pragma once

#include "TarnSession.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <map>

class TarnSessionQt : public QObject, private SessionPort, private SessionEnvironment
{
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kTickMs = 500;

    TarnSessionQt(SessionView& view, std::string exeDirectory = ProgramDirectory(), SessionTuning tuning = {},
                  QObject* parent = nullptr);
    ~TarnSessionQt() override;

    TarnSession& Session() { return session_; }
    // The relay's timer interval (500 ms; shorter only for measuring).
    void SetTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }

private:
    bool Connected() const override;
    void Connect(const std::string& host, int port) override;
    void Disconnect() override;
    void SendRaw(std::string_view bytes) override;

    int64_t NowMs() override;
    void Sleep(int milliseconds) override;
    void ProcessEvents() override;
    void StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) override;
    bool StillRunning(const std::string& program, const std::vector<std::string>& arguments) override;

    void SocketConnected();
    void SocketDisconnected();
    void SocketError();
    void ConnectTimedOut();

    QTcpSocket socket_;
    QTimer timer_;
    QTimer connectTimer_;
    bool connecting_ = false;
    bool reportedConnected_ = false;
    // The process started last for each program and arguments (joined by NULs).
    std::map<std::string, qint64> started_;
    TarnSession session_;
};
