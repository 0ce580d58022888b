// Prints three figures of the command-directory exchange and the stand-in:
//  1. time and peak memory for the editor to take a 32 MiB response made only of line breaks;
//  2. time for 300 connections opened at once to be accepted by the stand-in;
//  3. the rate at which the stand-in echoes typed text at its command prompt.
#include "d3sim/Server.h"
#include "scrivel/client/D3CommandClient.h"
#include "tests/support/TempDirectory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// ru_maxrss is the process's peak resident size, which Linux reports in kilobytes. The peak never
// falls, so the difference of two readings shows only growth beyond the earlier peak.
long PeakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every override returns an empty answer or does nothing, so nothing the client hands the document
// costs time or memory.
class NullDocument final : public D3Document
{
public:
    std::vector<std::string> Lines() const override { return {}; }
    bool ShowLineNumbers() const override { return false; }
    void SetShowLineNumbers(bool) override {}
    void LoadText(const std::string&) override {}
    void SetSaved(bool) override {}
    void SetLocalFileName(const std::string&) override {}
};

// Answers every request, on the client's first sleep, with the given response text.
class AnsweringEnvironment final : public ClientEnvironment
{
public:
    AnsweringEnvironment(std::string directory, std::string response)
        : directory_(std::move(directory)), response_(std::move(response))
    {}
    // The clock is fixed and Random always gives 0, so every run sees the same values.
    LocalDateTime Now() override { return {2026, 1, 2, 3, 4, 5, 6}; }
    int Random(int) override { return 0; }
    // The requested duration is ignored. Each .cmd file is answered with a .resp file of the same
    // name and then removed, so it is answered once. Files with other extensions are left alone.
    void Sleep(int) override
    {
        for (const auto& entry : fs::directory_iterator(directory_)) {
            if (entry.path().extension() != ".cmd")
                continue;
            std::ofstream(fs::path(entry.path()).replace_extension(".resp"), std::ios::binary) << response_;
            fs::remove(entry.path());
        }
    }

private:
    std::string directory_;
    std::string response_;
};

void ResponseOfLineBreaks()
{
    const TempDirectory temp;
    const std::string& directory = temp.Path();
    // (32u << 20) - 1 is 33,554,431 line breaks, one byte short of 32 MiB.
    AnsweringEnvironment environment(directory, std::string((32u << 20) - 1, '\n'));
    NullDocument document;
    D3CommandClient client(document, environment);
    client.setD3CommandPath(directory);
    // This is the peak before the call; the printed figure is the later peak minus it, in MB.
    const long before = PeakKilobytes();
    const auto start = Clock::now();
    const std::string reply = client.SendExecute("compile", "BP X", "", 5000);
    const double seconds = Seconds(Clock::now() - start);
    // Shifting by 20 rounds down to whole MiB: a 33,554,431-byte reply prints as 31.
    std::printf("response of 32 MiB line breaks: %.2f s, peak memory +%ld MB (reply %zu MB)\n", seconds,
                (PeakKilobytes() - before) / 1024, reply.size() >> 20);
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

void ConnectionBurst(int port)
{
    constexpr int kConnections = 300;
    const sockaddr_in address = Loopback(port);
    std::vector<pollfd> sockets;
    const auto start = Clock::now();
    // Non-blocking connects return at once, so all 300 are pending together. The clock covers
    // issuing them and every one becoming writable.
    for (int i = 0; i < kConnections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        sockets.push_back({fd, POLLOUT, 0});
    }
    // Each socket is waited on in turn, for up to 60 s. Sockets that are already writable return
    // at once, so the total is roughly the time until the slowest connect finished.
    for (pollfd& socket : sockets)
        ::poll(&socket, 1, 60000);
    std::printf("%d connections opened at once: %.3f s\n", kConnections, Seconds(Clock::now() - start));
    for (const pollfd& socket : sockets)
        ::close(socket.fd);
}

void PromptEcho(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Long unknown verbs: every byte is echoed; each line also gets an error and a new prompt.
    const std::string line = std::string(4000, 'x') + "\r";
    constexpr int kLines = 1000;
    std::string received;
    char buffer[1 << 16];
    const auto start = Clock::now();
    std::size_t sent = 0;
    std::size_t prompts = 0;
    // Each ':' received counts as one prompt. The loop waits for kLines + 1 of them: the first
    // prompt plus one after each line.
    while (prompts < kLines + 1) {
        // Writability is asked for only until 1,000 lines (4,001,000 bytes) are sent. Reading
        // continues, so the echo never fills the socket and stalls the server.
        pollfd waiting{fd, static_cast<short>(POLLIN | (sent < kLines * line.size() ? POLLOUT : 0)), 0};
        // Ten seconds with no event ends the loop instead of hanging, and the rate is still
        // printed.
        if (::poll(&waiting, 1, 10000) <= 0)
            break;
        if (waiting.revents & POLLOUT) {
            // A partial send resumes in the middle of a line. After 6,000 bytes the offset is
            // 1,999, and the rest of the second line (2,002 bytes) goes next. A single send never
            // crosses a line boundary.
            const std::size_t offset = sent % line.size();
            const ssize_t n = ::send(fd, line.data() + offset, line.size() - offset, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        if (waiting.revents & POLLIN) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                prompts += buffer[i] == ':';
        }
    }
    const double seconds = Seconds(Clock::now() - start);
    // The rate is in MiB of typed bytes sent, divided by the whole time until the last prompt.
    std::printf("prompt echo: %.1f MB/s of typed text\n", static_cast<double>(sent) / (1 << 20) / seconds);
    ::close(fd);
}

} // namespace

int main()
{
    ResponseOfLineBreaks();
    d3sim::Database database;
    database.CreateAccount("DEMO");
    d3sim::ServerOptions options;
    options.account = "DEMO";
    d3sim::Server server(database, options);
    server.Start();
    ConnectionBurst(server.Port());
    PromptEcho(server.Port());
    server.Stop();
    return 0;
}
