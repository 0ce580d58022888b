// The session socket module: TSessionSocket over a QTcpSocket, loaded at the first connection.
#include "tarnlink/app/SessionSocket.h"

#include <QTcpSocket>

namespace {

// Forwards every TSessionSocket call to one owned QTcpSocket and relays its four signals to the
// matching callbacks in events_, so callers never deal with Qt signals themselves.
class TQtSessionSocket final : public TSessionSocket
{
public:
    TQtSessionSocket(Events events, int64_t readBufferSize) : events_(std::move(events))
    {
        // Caps how much unread data QTcpSocket keeps buffered; Qt treats 0 as no limit.
        socket_.setReadBufferSize(readBufferSize);
        // Each lambda captures this, so these connections must not outlive the object; the
        // destructor cuts them.
        QObject::connect(&socket_, &QTcpSocket::connected, [this] { events_.connected(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { events_.disconnected(); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] { events_.errorOccurred(); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { events_.readyRead(); });
    }
    // Closing as it goes, the socket reports to no one.
    ~TQtSessionSocket() override { socket_.disconnect(); }

    bool IsConnected() const override { return socket_.state() == QAbstractSocket::ConnectedState; }
    void ConnectToHost(const QString& host, uint16_t port) override { socket_.connectToHost(host, port); }
    void Abort() override { socket_.abort(); }
    void Write(const char* bytes, int64_t size) override
    {
        socket_.write(bytes, size);
        // flush hands the written bytes to the operating system at once instead of leaving them
        // until the event loop runs.
        socket_.flush();
    }
    int64_t BytesToWrite() const override { return socket_.bytesToWrite(); }
    int64_t BytesAvailable() const override { return socket_.bytesAvailable(); }
    int64_t Read(char* bytes, int64_t maxSize) override { return socket_.read(bytes, maxSize); }
    void SetLowDelay() override { socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1); }
    QString ErrorString() const override { return socket_.errorString(); }

private:
    Events events_;
    QTcpSocket socket_;
};

} // namespace

// An unmangled, exported name, so the loaded module's factory can be looked up by that name; the
// new socket is stored in made, and whatever made held before is destroyed.
extern "C" __attribute__((visibility("default"))) void
TarnlinkMakeSessionSocket(TSessionSocket::Events events, int64_t readBufferSize,
                          std::unique_ptr<TSessionSocket>& made)
{
    made = std::make_unique<TQtSessionSocket>(std::move(events), readBufferSize);
}
