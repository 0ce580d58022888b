// Prints the figures of the session and relay: the data handler's throughput on text with a
// frame every 4 KiB and how its time grows with the stream, the upload encoder's throughput, and
// the median time of a syntax check through the real road with every wait interval at 1 ms.
#include "d3sim/Server.h"
#include "protocol/RelayProtocol.h"
#include "scrivel/client/D3CommandClient.h"
#include "tarnlink/core/TarnSession.h"
#include "tests/support/LoopbackRelay.h"
#include "tests/support/TempDirectory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Always reports a connection and drops every send, so the timed handler never touches a socket
// and only parsing is measured.
class NullPort : public SessionPort
{
public:
    bool Connected() const override { return true; }
    void Connect(const std::string&, int) override {}
    void Disconnect() override {}
    void SendRaw(std::string_view) override {}
};

// The clock stays at 0 and wake-ups and program starts are ignored, so no timer or child work
// lands inside the measured time.
class NullEnvironment : public SessionEnvironment
{
public:
    int64_t NowMs() override { return 0; }
    void WakeAfter(int) override {}
    void StartProgram(const std::string&, const std::vector<std::string>&, const std::string&) override {}
};

// Counts what reaches the terminal, so nothing is optimised away.
class CountingView : public SessionView
{
public:
    size_t shown = 0;
    void WriteTerminal(std::string_view text) override { shown += text.size(); }
};

// 4 KiB blocks of terminal text, each with one framed reply (kind "6.8": read, no file) in it.
std::vector<std::string> Blocks(size_t totalBytes)
{
    // A frame is the start byte, kHeaderLines header fields each closed by kFrameField (field 1 is
    // "6.8", the others "x"), then "body" and the end byte.
    std::string frame(1, relay::kFrameStart);
    for (int i = 0; i < relay::kHeaderLines; ++i)
        frame += std::string(i == 1 ? "6.8" : "x") + relay::kFrameField;
    frame += "body";
    frame += relay::kFrameEnd;
    std::string block;
    while (block.size() + frame.size() < 4096) {
        block += "Line of session text, as the server prints it: 0123456789\r\n";
    }
    // The text is cut or padded to 4096 minus the frame, so with a frame of F bytes inserted the
    // block is exactly 4096 bytes.
    block.resize(4096 - frame.size(), 'x');
    block.insert(block.size() / 2, frame);
    // Every block is a copy of the same one; 64 MiB gives 16,384 blocks and 128 MiB gives 32,768,
    // with any remainder dropped.
    return std::vector<std::string>(totalBytes / block.size(), block);
}

// Each call builds a fresh session with its profile set and OnConnected done before the clock
// starts, so only Receive is timed and earlier runs leave no state behind.
double HandlerSeconds(const std::vector<std::string>& blocks, const std::string& directory)
{
    NullPort port;
    NullEnvironment environment;
    CountingView view;
    TarnSession session(port, environment, view, directory);
    TTarnSetting profile("Bench", directory);
    profile.SetHost("h");
    session.SetCurrentConnection(profile);
    session.OnConnected();
    const auto start = Clock::now();
    for (const std::string& block : blocks)
        session.Receive(block);
    const double seconds = Seconds(Clock::now() - start);
    // A zero count means the text never reached the view and the figure would be meaningless, so
    // the run stops.
    if (view.shown == 0)
        std::abort();
    return seconds;
}

// The editor's document, in memory.
class Document : public D3Document
{
public:
    std::vector<std::string> lines = {"      PRINT \"fine\"", "      X = 1", "      END"};
    std::vector<std::string> Lines() const override { return lines; }
    bool ShowLineNumbers() const override { return false; }
    void SetShowLineNumbers(bool) override {}
    void LoadText(const std::string&) override {}
    void SetSaved(bool) override {}
    void SetLocalFileName(const std::string&) override {}
};

// The editor's waits, each cut to 1 ms.
class QuickPolls : public ClientEnvironment
{
public:
    LocalDateTime Now() override { return SystemEnvironment::Instance().Now(); }
    void Sleep(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    int Random(int below) override { return SystemEnvironment::Instance().Random(below); }
};

double MedianSyntaxCheckMs(const std::string& programDirectory)
{
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"      END"});
    d3sim::ServerOptions options;
    options.account = "DEMO";
    d3sim::Server server(database, options);
    server.Start();

    LoopbackRelay relay(server.Port(), programDirectory, "Bench");
    relay.StartCommandProgram();
    std::filesystem::create_directories(relay.CommandDirectory());
    std::atomic<bool> running{true};
    // The relay is driven only by this thread, one Step(1) at a time; it must be stopped and
    // joined before the server stops.
    std::thread ticks([&] {
        while (running)
            relay.Step(1);
    });

    Document document;
    QuickPolls environment;
    D3CommandClient client(document, environment);
    client.setD3CommandPath(relay.CommandDirectory());
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        // A failed check ends the program rather than timing a failure.
        if (!client.CheckSyntax())
            std::abort();
        times.push_back(Seconds(Clock::now() - start) * 1000);
    }
    running = false;
    ticks.join();
    server.Stop();
    std::sort(times.begin(), times.end());
    // With 20 sorted times the median is the mean of the 10th and 11th, indices 9 and 10.
    return (times[9] + times[10]) / 2;
}

} // namespace

int main()
{
    const TempDirectory temp;
    const std::string& directory = temp.Path();

    const std::vector<std::string> small = Blocks(64u << 20);
    const std::vector<std::string> large = Blocks(128u << 20);
    // The best of three runs each, so other work on the machine weighs less.
    double smallSeconds = 1e9;
    double largeSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        smallSeconds = std::min(smallSeconds, HandlerSeconds(small, directory));
        largeSeconds = std::min(largeSeconds, HandlerSeconds(large, directory));
    }
    // Megabytes come from the blocks actually fed, at 2^20 bytes each, not from the requested
    // size.
    const double megabytes = static_cast<double>(small.size() * small[0].size()) / (1 << 20);
    std::printf("data handler, 64 MiB in 4 KiB blocks with a frame each: %.0f MB/s (goal 500 or more)\n",
                megabytes / smallSeconds);
    // Time that grows linearly with the stream gives 2.0; the 2.2 goal leaves room for slight
    // superlinear growth.
    std::printf("data handler, time for 128 MiB / time for 64 MiB: %.2f (goal 2.2 or less)\n",
                largeSeconds / smallSeconds);

    std::vector<std::string> item;
    size_t itemBytes = 0;
    for (int i = 0; i < 100000; ++i) {
        // Line lengths vary because i % 300 adds 0 to 299 letters, so the item mixes short and
        // long lines.
        item.push_back("      X" + std::to_string(i) + " = \"" +
                       std::string(static_cast<size_t>(i % 300), 'a') + "\"");
        itemBytes += item.back().size();
    }
    // The timing covers building the header and appending every line into one string.
    const auto encodeStart = Clock::now();
    std::string wire = relay::UploadHeader(item) + "\r\n";
    for (const std::string& line : item)
        relay::AppendUploadLine(wire, line);
    const double encodeSeconds = Seconds(Clock::now() - encodeStart);
    std::printf("upload encoder, 100,000-line item (%.1f MB): %.0f MB/s, %.0f lines/ms\n",
                static_cast<double>(itemBytes) / (1 << 20),
                static_cast<double>(itemBytes) / (1 << 20) / encodeSeconds, 100000 / (encodeSeconds * 1000));

    std::printf("syntax check through client, relay and stand-in, every interval 1 ms: median %.1f ms of 20 "
                "(goal 20 or less)\n",
                MedianSyntaxCheckMs(directory));
    return 0;
}
