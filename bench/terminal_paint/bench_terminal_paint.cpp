// The terminal window's painting, offscreen: full repaints per second of an 80 x 25 screen of mixed
// colours and line drawing, and the cost of showing a 32 MiB stream written through WriteString
// (with lazy display, and painting every block) against the emulator alone on the same blocks.
#include "bench/terminal/TerminalStreams.h"
#include "terminal/IpVT100EmulatorEx.h"
#include "terminal/widget/IpQtCanvas.h"
#include "terminal/widget/IpTerminal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace {

constexpr size_t kStreamBytes = 32u << 20;
constexpr size_t kBlock = 4096;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time of the calling thread: what the window thread spends, not the time it waits.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// 25 rows of coloured words, reverse and bold cells and line-drawing boxes.
std::string MixedScreen()
{
    std::string out = "\033[2J\033[H";
    for (int row = 1; row <= 25; ++row) {
        out += "\033[" + std::to_string(row) + ";1H";
        for (int col = 0; col < 8; ++col) {
            int colour = (row + col) % 8;
            out +=
                "\033[0;" + std::to_string(30 + colour) + ";" + std::to_string(40 + (colour + 3) % 8) + "m";
            if ((row + col) % 3 == 0)
                out += "\033[1m";
            if ((row + col) % 4 == 0)
                out += "\033(0lqqwqqk\033(B  ";
            else
                out += "word " + std::to_string(col) + "  ";
        }
    }
    return out + "\033[0m";
}

// A reader thread writes the blocks as a connection would; the window thread processes what has
// arrived whenever it gets to it, as its event loop does.
// The connection program's emulator, counting what reaches it.
struct CountingEmulator : TIpVT100EmulatorEx
{
    size_t processed = 0;
    void ProcessBlock(const uint8_t* data, size_t count) override
    {
        processed += count;
        TIpVT100EmulatorEx::ProcessBlock(data, count);
    }
    using TIpVT100EmulatorEx::ProcessBlock;
};

void FeedThroughWindow(TIpTerminalEx& terminal, const std::string& stream, CountingEmulator& emulator)
{
    std::atomic<bool> written{false};
    std::thread reader([&] {
        for (size_t at = 0; at < stream.size(); at += kBlock)
            terminal.WriteString(std::string_view(stream).substr(at, kBlock));
        written = true;
    });
    while (emulator.processed < stream.size())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    reader.join();
    QApplication::processEvents();
}

double EmulatorAlone(const std::string& stream)
{
    const double start = ThreadSeconds();
    TIpVT100EmulatorEx emulator;
    emulator.Buffer().tbSetSVRowCount(1000);
    emulator.Buffer().tbSetRowCount(25);
    for (size_t at = 0; at < stream.size(); at += kBlock) {
        size_t count = std::min(kBlock, stream.size() - at);
        emulator.ProcessBlock(reinterpret_cast<const uint8_t*>(stream.data() + at), count);
        emulator.ClearDamage(); // what a painter does after each block
    }
    return ThreadSeconds() - start;
}

double ThroughWindow(const std::string& stream, bool lazy)
{
    CountingEmulator emulator;
    TIpTerminalEx terminal;
    terminal.SetEmulator(&emulator);
    terminal.SetRows(25);
    terminal.SetScrollbackRows(1000);
    terminal.SetUseLazyDisplay(lazy);
    terminal.resize(82 * terminal.CellWidth(), 27 * terminal.CellHeight());
    terminal.show();
    QApplication::processEvents();
    const double start = ThreadSeconds();
    FeedThroughWindow(terminal, stream, emulator);
    const double took = ThreadSeconds() - start;
    terminal.SetEmulator(nullptr);
    return took;
}

void ReportStream(const char* name, const std::string& stream)
{
    const double megabytes = static_cast<double>(stream.size()) / (1 << 20);
    double alone = EmulatorAlone(stream);
    double lazy = ThroughWindow(stream, true);
    double eager = ThroughWindow(stream, false);
    std::printf("%-6s emulator alone %7.1f MB/s   window, lazy display %7.1f MB/s (ratio %.2f)   "
                "window, painting every block %7.1f MB/s (ratio %.2f)\n",
                name, megabytes / alone, megabytes / lazy, lazy / alone, megabytes / eager, eager / alone);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    {
        TIpVT100EmulatorEx emulator;
        TIpTerminalEx terminal;
        terminal.SetEmulator(&emulator);
        terminal.SetRows(25);
        terminal.resize(82 * terminal.CellWidth(), 27 * terminal.CellHeight());
        terminal.WriteString(MixedScreen());
        QApplication::processEvents();
        QImage image(80 * terminal.CellWidth(), 25 * terminal.CellHeight(), QImage::Format_RGB32);
        const int ascent = QFontMetrics(terminal.font()).ascent();
        TIpTerminalGlyphs glyphs;
        constexpr int kFrames = 2000;
        auto start = Clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            QPainter painter(&image);
            TIpQtCanvas canvas(painter, glyphs, terminal.font(), ascent,
                               {0, 0, image.width(), image.height()});
            terminal.PaintTo(canvas);
        }
        double took = Seconds(start);
        std::printf(
            "bench_terminal_paint: full repaint of 80 x 25 mixed colours and line drawing: %.0f frames/s "
            "(%d frames, cell %d x %d pixels)\n",
            kFrames / took, kFrames, terminal.CellWidth(), terminal.CellHeight());
        terminal.SetEmulator(nullptr);
    }

    std::printf("32 MiB written by a reader thread through WriteString in %zu-byte blocks; the window "
                "thread's processor time against the emulator alone on the same blocks:\n",
                kBlock);
    ReportStream("plain", PlainTextStream(kStreamBytes));
    ReportStream("mixed", MixedTerminalStream(kStreamBytes));
    return 0;
}
