// The session's TCP connection as TarnSessionQt uses it. Its implementation, over QTcpSocket, is a
// module loaded at the first connection: until then the program loads neither Qt's network library
// nor what that library loads in turn (proxy, Kerberos), about two megabytes it would hold idle.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TSessionSocket
{
public:
    // Called on the thread that made the socket, as Qt's signals of the same names are delivered.
    struct Events
    {
        std::function<void()> connected;
        std::function<void()> disconnected;
        std::function<void()> errorOccurred;
        std::function<void()> readyRead;
    };

    virtual ~TSessionSocket() = default;
    virtual bool IsConnected() const = 0;
    virtual void ConnectToHost(const QString& host, uint16_t port) = 0;
    virtual void Abort() = 0;
    // Queues the bytes and hands to the system what it takes now.
    virtual void Write(const char* bytes, int64_t size) = 0;
    virtual int64_t BytesToWrite() const = 0;
    virtual int64_t BytesAvailable() const = 0;
    virtual int64_t Read(char* bytes, int64_t maxSize) = 0;
    virtual void SetLowDelay() = 0;
    virtual QString ErrorString() const = 0;
};

// The module's one entry point; the socket reads no more from the system than readBufferSize ahead.
using TMakeSessionSocket = void (*)(TSessionSocket::Events events, int64_t readBufferSize,
                                    std::unique_ptr<TSessionSocket>& made);
inline constexpr char kSessionSocketModule[] = "libtarnlink_socket.so";
inline constexpr char kMakeSessionSocket[] = "TarnlinkMakeSessionSocket";

// Loads the module when first asked (it stays loaded): the one beside the program, else the one the
// build made. Throws std::runtime_error when neither loads.
std::unique_ptr<TSessionSocket> MakeSessionSocket(TSessionSocket::Events events, int64_t readBufferSize);
