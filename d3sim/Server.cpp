#include "d3sim/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace d3sim {

namespace {

// Each poll waits at most 50 ms, which bounds how long a set stopping_ goes unnoticed by the
// accept loop and by every session loop.
constexpr int kPollMs = 50;

// Session output written straight to the socket.
class SocketOutput final : public SessionOutput
{
public:
    explicit SocketOutput(int fd) : fd_(fd) {}

    void Send(std::string_view bytes) override
    {
        if (beforeSend)
            beforeSend();
        while (!closed_ && !bytes.empty()) {
            // Loops until every byte is written, retrying after EINTR; MSG_NOSIGNAL keeps a
            // vanished peer from raising SIGPIPE. An error or zero-byte write marks the output
            // closed, and every later Send is then dropped.
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0) {
                closed_ = true;
                return;
            }
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
    }
    void Pause(int milliseconds) override
    {
        // Blocks only the session's own thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void Close() override
    {
        closed_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }
    bool Closed() const { return closed_; }

    std::function<void()> beforeSend;

private:
    int fd_;
    bool closed_ = false;
};

} // namespace

struct Server::Connection
{
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
};

Server::Server(Database& database, ServerOptions options) : database_(database), options_(std::move(options))
{}

Server::~Server()
{
    Stop();
}

void Server::Start()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(options_.port));
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close, which may change it.
        const std::string reason = std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                                 reason);
    }
    // With options_.port 0 the kernel picks the port, so the real one is read back from
    // getsockname.
    port_ = ntohs(address.sin_port);
    // Cleared before the thread starts, so Start after Stop runs a fresh accept loop.
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void Server::Stop()
{
    stopping_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    // Connections are moved out under the lock and joined without it: a session thread may be
    // waiting on mutex_ in its beforeSend hook, and joining while holding the lock would never
    // return.
    std::list<Connection> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (Connection& connection : connections) {
        ::shutdown(connection.fd, SHUT_RDWR);
        if (connection.thread.joinable())
            connection.thread.join();
        ::close(connection.fd);
    }
    // Stop can run twice (once explicitly, once from the destructor): the second call finds no
    // thread to join and no listener to close.
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
}

std::string Server::LastTerminalType() const
{
    std::lock_guard lock(mutex_);
    return lastTerminalType_;
}

void Server::AcceptLoop()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Prompts, echoes and replies are small: each goes at once, as a terminal session expects.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        // Sessions that have ended give back their thread and socket.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (!it->finished) {
                ++it;
                continue;
            }
            it->thread.join();
            ::close(it->fd);
            it = connections_.erase(it);
        }
        // std::list never moves an element when others are added or erased, so the reference the
        // thread holds stays valid until this connection itself is erased.
        Connection& connection = connections_.emplace_back();
        connection.fd = fd;
        connection.thread = std::thread([this, &connection] { Serve(connection); });
    }
}

void Server::Serve(Connection& connection)
{
    SocketOutput output(connection.fd);
    TelnetSession session(database_, options_, output);
    // What the session learnt is recorded before the answer to it reaches the client.
    output.beforeSend = [this, &session] {
        std::lock_guard lock(mutex_);
        lastTerminalType_ = session.TerminalType();
    };
    session.Start();
    char buffer[4096];
    // The loop ends on Stop, on a session that closed itself, on a failed send, on the client
    // closing (recv returns 0) or on a read error.
    while (!stopping_ && !session.Closed() && !output.Closed()) {
        pollfd waiting{connection.fd, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const ssize_t received = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;
        session.Receive(std::string_view(buffer, static_cast<size_t>(received)));
        // Recorded after every block read too, so a terminal type that arrived with no reply still
        // becomes visible.
        std::lock_guard lock(mutex_);
        lastTerminalType_ = session.TerminalType();
    }
    // The hook refers to session by reference; clearing it here keeps any later Send from running
    // it.
    output.beforeSend = nullptr;
    ::shutdown(connection.fd, SHUT_RDWR);
    // Set last, so the accept loop joins and closes this connection only after the thread is done
    // with it.
    connection.finished = true;
}

} // namespace d3sim
