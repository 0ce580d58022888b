// Prints what hostile servers cost the connection program: its resident memory while a server
// floods it with 32 MiB of text and while a server that never reads sends option requests (and
// cursor-position questions) for 60 s (idle, peak, and the difference), and the longest gap between typed
// keys reaching the server while that server answers an upload request with 100,000 "next batch" bytes at
// once.
//
// The main window runs here, offscreen, exactly as in the program; each hostile server is a child
// process on 127.0.0.1 that stops by itself. Usage: bench_hostile [seconds of option requests]
#include "bench/LoopbackListener.h"
#include "bench/ProcStatus.h"
#include "bench/SilentPrompts.h"
#include "tarnlink/app/d3Tarnlink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kKey = '#'; // typed during the upload; in nothing else that is sent
constexpr int kUploadLines = 100000;
constexpr int kNextBatches = 100000;
constexpr int kKeyIntervalMs = 20;
constexpr int kKeys = 250;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---- the hostile servers (child processes)

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty() && Clock::now() < deadline) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return bytes.empty();
}

int AcceptOne(int listener)
{
    pollfd wait{listener, POLLIN, 0};
    if (::poll(&wait, 1, 20000) != 1)
        return -1;
    const int fd = ::accept(listener, nullptr, nullptr);
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Waits (reading nothing) until the client closes or the time is up.
void HoldUntilClosed(int fd, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    char byte;
    while (Clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) == 1 && ::recv(fd, &byte, 1, MSG_PEEK) == 0)
            return;
    }
}

void FloodServer(int listener, int, int)
{
    const int fd = AcceptOne(listener);
    if (fd < 0)
        return;
    ::sleep(2); // the client's idle figure
    std::string chunk;
    for (int i = 0; chunk.size() < 64 * 1024; ++i)
        chunk += "flood line " + std::to_string(i) + " of text that fills the terminal's screen\r\n";
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    for (size_t sent = 0; sent < (32u << 20) && SendAll(fd, chunk, deadline); sent += chunk.size()) {
    }
    ::shutdown(fd, SHUT_WR);
    HoldUntilClosed(fd, 60);
    ::close(fd);
}

// Option requests that each change the option's state, so each earns an answer, and questions the
// terminal answers (the cursor position); nothing is read.
void OptionServer(int listener, int seconds, int)
{
    const int fd = AcceptOne(listener);
    if (fd < 0)
        return;
    ::sleep(2);
    std::string chunk;
    while (chunk.size() < 16 * 1024)
        chunk += "\xFF\xFD\x01\xFF\xFE\x01\x1B[6n"; // IAC DO ECHO, IAC DONT ECHO, where is the cursor?
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
        SendAll(fd, chunk, end);
    ::close(fd);
}

// Marks the command program as running with a reply, answers the upload request with a flood of
// 0x04, and reports through result the longest gap (ms) between typed keys arriving.
void UploadServer(int listener, int, int result)
{
    const int fd = AcceptOne(listener);
    if (fd < 0)
        return;
    std::string reply = "\x9F";
    for (int field = 0; field < 16; ++field)
        reply += std::string(field == 1 ? "6.8" : "x") + "\x03";
    reply += "\x9B";
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    SendAll(fd, "\r\n:" + reply, deadline);

    std::string seen;
    std::vector<Clock::time_point> keys; // from the last key before the flood on
    bool asked = false;
    char buffer[65536];
    while (Clock::now() < deadline && static_cast<int>(keys.size()) < kKeys) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) != 1)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        const auto now = Clock::now();
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != kKey)
                continue;
            if (!asked)
                keys.clear();
            keys.push_back(now);
        }
        if (!asked) {
            seen.append(buffer, static_cast<size_t>(got));
            if (seen.find("\x03upload\x03") == std::string::npos)
                continue;
            asked = true;
            SendAll(fd, std::string(kNextBatches, '\x04'), deadline);
        }
    }
    double longest = -1;
    for (size_t i = 1; i < keys.size(); ++i)
        longest = std::max(longest, Ms(keys[i] - keys[i - 1]));
    const std::string text = std::to_string(keys.size()) + " " + std::to_string(longest);
    [[maybe_unused]] const ssize_t written = ::write(result, text.data(), text.size());
    ::close(fd);
}

// A listening socket on 127.0.0.1 with a child process serving it.
struct Child
{
    pid_t pid = -1;
    int port = 0;
    int result = -1; // read end of the child's report
};

Child StartServer(void (*serve)(int, int, int), int seconds)
{
    Child child;
    const int listener = ListenOnLoopback(child.port);
    int channel[2];
    [[maybe_unused]] const int piped = ::pipe(channel);
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(channel[0]);
        serve(listener, seconds, channel[1]);
        ::_exit(0);
    }
    ::close(listener);
    ::close(channel[1]);
    child.result = channel[0];
    return child;
}

std::string Finish(Child& child)
{
    if (child.pid > 0)
        ::waitpid(child.pid, nullptr, 0);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(child.result, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(child.result);
    return text;
}

// ---- the connection program's side

// A fresh program directory holding one profile for port, and the main window on it, connected.
struct Client
{
    std::string directory;
    SilentPrompts prompts;
    std::unique_ptr<Td3RemoteForm> form;

    explicit Client(int port)
    {
        directory = (std::filesystem::temp_directory_path() /
                     ("bench-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(port)))
                        .string() +
                    "/";
        std::filesystem::create_directories(directory);
        std::ofstream(directory + "H.d3c", std::ios::binary) << "HOST=127.0.0.1\r\nPORT=" << port << "\r\n";
        form = std::make_unique<Td3RemoteForm>(prompts, directory);
        form->show();
        form->Button1->click();
    }
    ~Client()
    {
        form.reset();
        std::filesystem::remove_all(directory);
    }
};

// Runs the event loop until done() or the time is up, sampling the resident memory; returns the
// peak in KiB.
long RunSampling(const std::function<bool()>& done, int seconds)
{
    long peak = StatusKiB("VmRSS:");
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done() && Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        peak = std::max(peak, StatusKiB("VmRSS:"));
    }
    return peak;
}

void Wait(int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void MemoryFigure(const std::string& label, void (*serve)(int, int, int), int serverSeconds, int seconds)
{
    Child server = StartServer(serve, serverSeconds);
    Client client(server.port);
    Wait(1500);
    const long idle = StatusKiB("VmRSS:");
    const bool connected = client.form->Session().Connected();
    const long peak = RunSampling([&] { return !client.form->Session().Connected(); }, seconds);
    std::printf("%-34s idle %7.1f MB  peak %7.1f MB  peak - idle %+7.1f MB%s\n", label.c_str(), idle / 1024.0,
                peak / 1024.0, (peak - idle) / 1024.0, connected ? "" : "  (never connected)");
    std::fflush(stdout);
    client.form.reset();
    Finish(server);
}

void KeyGapFigure()
{
    Child server = StartServer(UploadServer, 0);
    {
        Client client(server.port);
        Wait(1500);
        TarnSession& session = client.form->Session();
        // Keys typed every 20 ms, as the user would, through the terminal window, from before the
        // upload starts until the server has seen enough of them after its flood of 0x04.
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            QApplication::postEvent(client.form->IpTerminal1,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_NumberSign, Qt::NoModifier, "#"));
            QApplication::postEvent(
                client.form->IpTerminal1,
                new QKeyEvent(QEvent::KeyRelease, Qt::Key_NumberSign, Qt::NoModifier, "#"));
        });
        typist.start(kKeyIntervalMs);
        const std::string directory = session.CommandDirectory();
        std::filesystem::create_directories(directory);
        {
            std::ofstream item(directory + "T1", std::ios::binary);
            for (int i = 0; i < kUploadLines; ++i)
                item << "      PRINT \"line " << i << "\"\r\n";
        }
        std::ofstream(directory + "R1.tmp", std::ios::binary) << "\x9FScrivel\x03"
                                                                 "11\x03R1\x03"
                                                                 "copy\x03"
                                                                 "brackleeditordata T1 (o\x03"
                                                                 "BP T1\x9B";
        std::filesystem::rename(directory + "R1.tmp", directory + "R1.cmd");
        bool uploaded = false;
        RunSampling(
            [&] {
                uploaded = uploaded || session.Uploading();
                return ::waitpid(server.pid, nullptr, WNOHANG) == server.pid;
            },
            90);
        typist.stop();
        server.pid = -1; // reaped
        const std::string report = Finish(server);
        std::printf("%-34s %s keys arrived; longest gap between two: %s ms (keys typed every %d ms)%s\n",
                    "keys during a hostile upload", report.substr(0, report.find(' ')).c_str(),
                    report.substr(report.find(' ') + 1).c_str(), kKeyIntervalMs,
                    uploaded ? "" : "  (the upload never started)");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int optionSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Settings of its own, so the user's are untouched; no editor is started on the first reply.
    const std::string settings =
        (std::filesystem::temp_directory_path() / ("bench-hostile-settings-" + std::to_string(::getpid())))
            .string();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings));
    QSettings("Brindle Works", "Tarnlink").setValue("ShrinkOnSVCConnect", 0);

    MemoryFigure("32 MiB flood", FloodServer, 0, 120);
    MemoryFigure("option requests, never read, " + std::to_string(optionSeconds) + " s", OptionServer,
                 optionSeconds, optionSeconds + 30);
    KeyGapFigure();
    std::filesystem::remove_all(settings);
    return 0;
}
