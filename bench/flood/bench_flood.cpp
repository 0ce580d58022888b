// Prints how fast the connection program shows a 32 MiB host stream, offscreen, in one process: a
// server thread on 127.0.0.1 sends the stream over Telnet to the main window, which decodes it, runs
// it through the data handler and the emulator and paints it, activity lamp included. Every run
// times the window painting in two ways:
//  - with lazy display (set here): the window paints what changed at its timer, and after the end of
//    the stream the final screen is painted before the clock stops;
//  - as the program has it, lazy display off: the window paints after every received block.
// The same bytes go through the emulator alone (same kind, same screen and scroll-back) in the same
// run for the ratios (also to the moment the last byte was on the emulator's screen, before the final
// paint: with lazy display that paint waits for the window's next 100 ms tick), and the kernel's peak of the
// program's resident memory during the stream gives its growth above idle. First, Tarnlink itself and a bare
// Qt widget program (one shown label) are started offscreen side by side, and their resident memory once idle
// is compared.
//
// Usage: bench_flood [MiB] [runs]   (default 32 MiB, 5 runs; medians are printed)
//        bench_flood idle [runs]    (the idle figure alone, median of 3 runs by default)
#include "bench/LoopbackListener.h"
#include "bench/ProcStatus.h"
#include "bench/SilentPrompts.h"
#include "bench/terminal/TerminalStreams.h"
#include "tarnlink/app/d3Tarnlink.h"
#include "terminal/IpVT100EmulatorEx.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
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
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBlock = 4096;
constexpr int kLimitSeconds = 300;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The stream as a Telnet server sends it: IAC doubled.
std::string TelnetEncoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    for (char c : text) {
        out.push_back(c);
        if (static_cast<uint8_t>(c) == 0xFF)
            out.push_back(c);
    }
    return out;
}

// A listening socket on 127.0.0.1; Serve sends the bytes to the one client that connects, then
// closes. Bounded: it gives up after a minute without a client or progress.
class FloodServer
{
public:
    FloodServer() { listener_ = ListenOnLoopback(port_); }
    ~FloodServer()
    {
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

    // Accepts one client on a thread and holds it until Send.
    void Accept()
    {
        thread_ = std::thread([this] {
            timeval timeout{60, 0};
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            client_ = ::accept(listener_, nullptr, nullptr);
            if (client_ >= 0) {
                ::setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                // As a server on its own machine would, the kernel sends ahead while this thread
                // waits for a processor on a busy machine: the flood is limited by the program.
                int sendBuffer = 8 << 20;
                ::setsockopt(client_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            }
        });
    }
    bool Connected()
    {
        if (thread_.joinable())
            thread_.join();
        return client_ >= 0;
    }
    void Send(const std::string& bytes)
    {
        thread_ = std::thread([this, &bytes] {
            std::string_view rest(bytes);
            while (!rest.empty()) {
                ssize_t sent = ::send(client_, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                rest.remove_prefix(static_cast<size_t>(sent));
            }
            ::close(client_);
            client_ = -1;
        });
    }

private:
    int listener_ = -1;
    int port_ = 0;
    int client_ = -1;
    std::thread thread_;
};

// Runs the event loop as the program's own does, until done() or the time is up (done is looked at
// every 2 ms).
void RunEvents(const std::function<bool()>& done, int seconds)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The kernel keeps the peak; writing 5 to clear_refs starts it again from the current figure.
void RestartPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The stream ends by clearing the screen and writing this on the first row, so the end shows
// whatever the generated bytes left (a scroll region, a cut sequence: ESC starts afresh).
constexpr char kEndMark[] = "\x1b[r\x1b[2J\x1b[HEnd of the flood.\r\n";

bool RowStartsWith(const TIpTerminalBuffer& buffer, int32_t row, std::string_view text)
{
    const uint8_t* cells = buffer.GetLineCharPtr(row);
    return cells != nullptr && std::string_view(reinterpret_cast<const char*>(cells), text.size()) == text;
}

// True once the emulator's screen shows the end of the stream and the program's closing note under it:
// every byte went through.
bool EndOnScreen(const TIpTerminalBuffer& buffer)
{
    return buffer.CursorScreenRow() == 3 && buffer.CursorCol() == 1 &&
           RowStartsWith(buffer, 1, "End of the flood.") && RowStartsWith(buffer, 2, "Disconnected.");
}

// ... and nothing is left to paint: the final screen was drawn.
bool FinalScreenShown(TIpTerminalEmulator& emulator)
{
    return !emulator.Damage().Any() && EndOnScreen(emulator.Buffer());
}

// ---- idle memory: the program against a bare widget program, each a child process

constexpr int kSettleMs = 2500;

// The resident memory of a child once it has settled; the child is then stopped.
long SettledResidentKiB(pid_t child)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const long kib = StatusKiB("VmRSS:", std::to_string(child));
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return kib;
}

// Started from its own executable, as Tarnlink is: a child forked from this process would not pay
// again for loading its libraries and would look leaner than any program started on its own.
long BareWidgetProgramKiB()
{
    pid_t child = ::fork();
    if (child == 0) {
        ::execl(BARE_WIDGET_PROGRAM, "bare_widget_program", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return SettledResidentKiB(child);
}

long TarnlinkKiB(const std::string& configDirectory)
{
    pid_t child = ::fork();
    if (child == 0) {
        // Settings of its own, so the user's are untouched.
        ::setenv("XDG_CONFIG_HOME", configDirectory.c_str(), 1);
        ::execl(TARNLINK_PROGRAM, "Tarnlink", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return SettledResidentKiB(child);
}

struct ProgramRun
{
    double seconds = 0;
    double processedSeconds = 0; // until the last byte was on the emulator's screen
    long idleKiB = 0;
    long peakKiB = 0;
    int32_t rows = 0, cols = 0, totalRows = 0;
};

ProgramRun RunProgram(const std::string& telnetStream, const std::string& directory, bool lazyDisplay)
{
    ProgramRun run;
    FloodServer server;
    std::ofstream(directory + "Flood.d3c", std::ios::binary)
        << "HOST=127.0.0.1\r\nPORT=" << server.Port() << "\r\n";
    SilentPrompts prompts;
    auto form = std::make_unique<Td3RemoteForm>(prompts, directory);
    form->IpTerminal1->SetUseLazyDisplay(lazyDisplay);
    form->show();
    server.Accept();
    form->Button1->click();
    RunEvents([&] { return form->Session().Connected(); }, 20);
    if (!server.Connected() || !form->Session().Connected()) {
        std::fprintf(stderr, "bench_flood: the window did not connect\n");
        std::exit(1);
    }
    RunEvents([] { return false; }, 1); // settles for the idle figure
    TIpTerminalEmulator& emulator = form->IpTerminal1->CurrentEmulator();
    run.rows = emulator.Buffer().RowCount();
    run.cols = emulator.Buffer().ColCount();
    run.totalRows = emulator.Buffer().SVRowCount();
    run.idleKiB = StatusKiB("VmRSS:");
    RestartPeak();
    auto start = Clock::now();
    server.Send(telnetStream);
    auto secondsSinceStart = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    RunEvents(
        [&] {
            if (run.processedSeconds == 0 && EndOnScreen(emulator.Buffer()))
                run.processedSeconds = secondsSinceStart();
            return !form->Session().Connected() && FinalScreenShown(emulator);
        },
        kLimitSeconds);
    run.seconds = secondsSinceStart();
    if (run.processedSeconds == 0)
        run.processedSeconds = run.seconds;
    run.peakKiB = StatusKiB("VmHWM:");
    if (!FinalScreenShown(emulator)) {
        std::fprintf(stderr, "bench_flood: the stream did not reach the screen within %d s\n", kLimitSeconds);
        std::exit(1);
    }
    form.reset();
    std::filesystem::remove(directory + "Flood.d3c");
    return run;
}

double EmulatorSeconds(const std::string& stream, const ProgramRun& like)
{
    TIpVT100EmulatorEx emulator;
    emulator.Buffer().tbSetSVRowCount(like.totalRows);
    emulator.Buffer().tbSetRowCount(like.rows);
    emulator.Buffer().tbSetColCount(like.cols);
    auto start = Clock::now();
    for (size_t at = 0; at < stream.size(); at += kBlock) {
        emulator.ProcessBlock(reinterpret_cast<const uint8_t*>(stream.data() + at),
                              std::min(kBlock, stream.size() - at));
        emulator.ClearDamage();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const bool idleOnly = argc > 1 && std::strcmp(argv[1], "idle") == 0;
    const int idleRuns = idleOnly && argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (mib == 0 && !idleOnly) {
        std::fprintf(stderr, "usage: bench_flood [MiB] [runs] | bench_flood idle [runs]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("bench-flood-" + std::to_string(::getpid()))).string() +
        "/";
    std::filesystem::create_directories(scratch + "config");
    // Before this process starts Qt: the children start theirs from scratch.
    std::vector<double> tarnlinkIdle, bareIdle;
    for (int i = 0; i < idleRuns; ++i) {
        tarnlinkIdle.push_back(TarnlinkKiB(scratch + "config") / 1024.0);
        bareIdle.push_back(BareWidgetProgramKiB() / 1024.0);
    }
    auto [leastIdle, mostIdle] = std::minmax_element(tarnlinkIdle.begin(), tarnlinkIdle.end());
    std::printf("idle resident memory (median of %d): Tarnlink %.1f MB (runs %.1f to %.1f)   bare Qt widget "
                "program %.1f MB   difference %+.1f MB\n",
                idleRuns, Median(tarnlinkIdle), *leastIdle, *mostIdle, Median(bareIdle),
                Median(tarnlinkIdle) - Median(bareIdle));
    std::fflush(stdout);
    if (idleOnly) {
        std::filesystem::remove_all(scratch);
        return 0;
    }

    QApplication application(argc, argv);
    // Settings of its own, so the user's are untouched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(scratch + "settings"));

    const std::string stream = MixedTerminalStream(mib << 20) + kEndMark;
    const std::string telnetStream = TelnetEncoded(stream);
    const double megabytes = static_cast<double>(stream.size()) / (1 << 20);
    // The window's two ways of painting, each against the emulator alone timed in the same run.
    struct Painting
    {
        const char* name;
        bool lazyDisplay;
        std::vector<double> speeds, ratios, growth, processedRatios;
    };
    Painting paintings[] = {{"with lazy display", true, {}, {}, {}, {}},
                            {"lazy display off (Tarnlink's own)", false, {}, {}, {}, {}}};
    std::vector<double> alone;
    for (int i = 0; i < runs; ++i) {
        std::printf("run %d:", i + 1);
        for (Painting& painting : paintings) {
            ProgramRun run = RunProgram(telnetStream, scratch, painting.lazyDisplay);
            if (&painting == &paintings[0])
                alone.push_back(megabytes / EmulatorSeconds(stream, run));
            painting.speeds.push_back(megabytes / run.seconds);
            painting.ratios.push_back(alone.back() / painting.speeds.back());
            painting.growth.push_back((run.peakKiB - run.idleKiB) / 1024.0);
            painting.processedRatios.push_back(alone.back() / (megabytes / run.processedSeconds));
            std::printf("  %s: %6.1f MB/s ratio %5.2f", painting.name, painting.speeds.back(),
                        painting.ratios.back());
            if (painting.lazyDisplay)
                std::printf(" (last byte on screen %5.2f)", painting.processedRatios.back());
            std::printf(" idle %5.1f MB peak - idle %+5.1f MB |", run.idleKiB / 1024.0,
                        painting.growth.back());
        }
        std::printf("  emulator alone %6.1f MB/s\n", alone.back());
        std::fflush(stdout);
    }
    std::printf(
        "bench_flood: %zu MiB mixed stream, median of %d runs; ratio = emulator alone / whole program\n", mib,
        runs);
    std::printf("  emulator alone %7.1f MB/s\n", Median(alone));
    for (const Painting& painting : paintings) {
        auto [least, most] = std::minmax_element(painting.growth.begin(), painting.growth.end());
        std::printf("  whole program, window %s: %7.1f MB/s   ratio %5.2f   peak resident memory above idle "
                    "%+6.1f MB (runs from %+.1f to %+.1f MB)\n",
                    painting.name, Median(painting.speeds), Median(painting.ratios), Median(painting.growth),
                    *least, *most);
        if (painting.lazyDisplay)
            std::printf(
                "    until the last byte was on the emulator's screen, before the final paint: ratio %5.2f\n",
                Median(painting.processedRatios));
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
