/*
 * Drives a real TarnSession over a blocking POSIX loopback socket, with no event loop. Impl stands
 * in for the session's port, environment and view at once: it owns the socket, sends bytes, keeps
 * the terminal text and every byte sent, and holds a single pending wake-up time. The constructor
 * connects synchronously through GoStop. Expect, PumpUntil and Step then poll the socket through
 * ReadOnce, which feeds arrivals to Receive and fires Wake when it falls due; Step also ticks the
 * session between reads.
 */
#include "tests/support/LoopbackRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

using Clock = std::chrono::steady_clock;

// One object serves as all three of the session's collaborators; the constructor passes it three
// times.
struct LoopbackRelay::Impl : SessionPort, SessionEnvironment, SessionView
{
    int fd = -1;
    int serverPort = 0;
    // Only one wake-up is held, so a later WakeAfter replaces an earlier one.
    int64_t wakeAt = -1; // when the session wants its wake-up; -1: none
    std::string terminal;
    // SendRaw appends here before sending, so this also holds bytes that a failed send never
    // delivered.
    std::string sent;
    std::unique_ptr<TarnSession> session;

    ~Impl() override { CloseSocket(); }

    void CloseSocket()
    {
        if (fd >= 0)
            ::close(fd);
        // Resetting fd to -1 makes Connected false and keeps a second close from reaching the
        // descriptor.
        fd = -1;
    }

    // SessionPort
    bool Connected() const override { return fd >= 0; }
    // The host argument is ignored, so the connection always goes to loopback. The connect blocks,
    // so OnConnected or OnConnectFailed runs before Connect returns.
    void Connect(const std::string&, int port) override
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // A failed socket call and a refused connect take the same path; CloseSocket does nothing
        // when fd is -1.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            CloseSocket();
            session->OnConnectFailed("Cannot connect to the stand-in.");
            return;
        }
        // Keys and packets are small: each goes at once instead of waiting for an acknowledgement.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        session->OnConnected();
    }
    void Disconnect() override
    {
        // The early return means OnDisconnected is reported once, even when a send error and a
        // read error both lead here.
        if (fd < 0)
            return;
        CloseSocket();
        session->OnDisconnected();
    }
    void SendRaw(std::string_view bytes) override
    {
        sent.append(bytes);
        while (fd >= 0 && !bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            // A zero return or any error other than EINTR counts as a lost connection; a partial
            // send loops on the rest.
            if (n <= 0) {
                Disconnect();
                return;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // SessionEnvironment
    int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
    }
    // Negative delays become 0, so such a wake fires on the next ReadOnce.
    void WakeAfter(int milliseconds) override { wakeAt = NowMs() + std::max(0, milliseconds); }
    // Nothing is launched here, so a request to start another program has no effect.
    void StartProgram(const std::string&, const std::vector<std::string>&, const std::string&) override {}

    // SessionView
    void WriteTerminal(std::string_view text) override { terminal.append(text); }

    // Reads what arrives within waitMs, and gives the session the wake-up it asked for when that
    // comes first; false when nothing came.
    bool ReadOnce(int waitMs)
    {
        if (fd < 0)
            return false;
        // The wait is cut to the time left before the wake. With waitMs 20 and the wake due in 5
        // ms, poll waits 5 ms; a wake already overdue gives 0.
        if (wakeAt >= 0)
            waitMs = static_cast<int>(std::clamp<int64_t>(wakeAt - NowMs(), 0, waitMs));
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, waitMs) <= 0) {
            if (wakeAt < 0 || NowMs() < wakeAt)
                return false;
            // wakeAt is cleared before Wake, so the session can ask for a new wake-up from inside
            // Wake.
            wakeAt = -1;
            session->Wake();
            return true;
        }
        char buffer[65536];
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        // An interrupted read reports progress, so the caller simply reads again.
        if (received < 0 && errno == EINTR)
            return true;
        // Zero bytes means the server closed its end.
        if (received <= 0) {
            Disconnect();
            return false;
        }
        session->Receive(std::string_view(buffer, static_cast<size_t>(received)));
        return true;
    }
};

LoopbackRelay::LoopbackRelay(int port, std::string programDirectory, std::string connectionName,
                             LoopbackOptions options)
    : impl_(std::make_unique<Impl>())
{
    impl_->serverPort = port;
    // The session must be built after Impl exists, because it takes Impl as its port, environment
    // and view.
    impl_->session = std::make_unique<TarnSession>(*impl_, *impl_, *impl_, programDirectory, options.tuning);
    TTarnSetting profile(std::move(connectionName), programDirectory);
    profile.SetHost("127.0.0.1");
    profile.SetPort(port);
    profile.SetScrivelCheck(options.scrivelCheck);
    impl_->session->SetCurrentConnection(profile);
    // Connect runs synchronously inside GoStop, so a failed connection is already visible on the
    // next line.
    impl_->session->GoStop();
    if (!impl_->Connected())
        throw std::runtime_error("loopback relay: cannot connect to 127.0.0.1:" + std::to_string(port));

    promptTimeoutMs_ = options.promptTimeoutMs;
}

LoopbackRelay::~LoopbackRelay() = default;

std::string LoopbackRelay::Expect(const std::string& text)
{
    const std::string& shown = impl_->terminal;
    // The search starts after the previous match, so text found by an earlier Expect cannot
    // satisfy this one. If the first ":" ended at 11, a second Expect(":") needs a new colon.
    if (!PumpUntil([&] { return shown.find(text, expectFrom_) != std::string::npos; }, promptTimeoutMs_))
        throw std::runtime_error("loopback relay: no \"" + text + "\" from the server");
    expectFrom_ = shown.find(text, expectFrom_) + text.size();
    return shown;
}

void LoopbackRelay::Type(const std::string& line)
{
    // Each character, Enter included, goes through SendChar as a key press would.
    for (char c : line + "\r")
        impl_->session->SendChar(c);
}

void LoopbackRelay::StartCommandProgram()
{
    // This blocks until the TCL prompt appears, so the command is typed only after the server is
    // ready for it.
    Expect(":");
    Type("scrivel.command");
    if (!PumpUntil([&] { return impl_->session->CommandProgramRunning(); }, promptTimeoutMs_))
        throw std::runtime_error("loopback relay: the command program did not start");
}

std::string LoopbackRelay::CommandDirectory() const
{
    return impl_->session->CommandDirectory();
}

void LoopbackRelay::Step(int waitMs)
{
    impl_->session->Tick();
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Reading continues until ReadOnce reports nothing within the time left or the deadline
    // passes, and the session ticks after each read or wake.
    while (impl_->ReadOnce(std::max<int>(
        0, static_cast<int>(
               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()))))
        impl_->session->Tick();
}

bool LoopbackRelay::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A lost connection ends the wait early, and the result is whatever done() says then.
        if (left <= 0 || !impl_->Connected())
            return done();
        // Reads are capped at 20 ms, so done() is checked again soon after anything is handled.
        impl_->ReadOnce(static_cast<int>(std::min<long long>(left, 20)));
    }
    return true;
}

const std::string& LoopbackRelay::TerminalText() const
{
    // The reference points at the live buffer, which keeps growing as more data is read.
    return impl_->terminal;
}

const std::string& LoopbackRelay::SentBytes() const
{
    return impl_->sent;
}

TarnSession& LoopbackRelay::Session()
{
    return *impl_->session;
}
