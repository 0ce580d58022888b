// Throughput of our VT100 emulator (parser, dispatcher, buffer with 1,000 rows of scroll-back)
// against libvterm's screen layer, on the same generated streams, in blocks as a socket gives them:
// mixed host output, plain text, and a host switching between 80 and 132 columns over and over
// (libvterm does not switch, so its figure there is only for scale).
#include "bench/terminal/TerminalStreams.h"
#include "terminal/IpTermEmulator.h"

#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr size_t kBlock = 4096;
constexpr int kRuns = 3;

// The best of a few runs, in MB/s (1 MB = 2^20 bytes).
double MegabytesPerSecond(const std::string& stream, const std::function<void(const std::string&)>& feed)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        feed(stream);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return static_cast<double>(stream.size()) / (1 << 20) / best;
}

void FeedOurs(const std::string& stream)
{
    TIpVT100Emulator emulator;
    emulator.Buffer().tbSetSVRowCount(1024);
    emulator.Buffer().tbSetRowCount(24);
    for (size_t at = 0; at < stream.size(); at += kBlock) {
        size_t count = std::min(kBlock, stream.size() - at);
        emulator.ProcessBlock(reinterpret_cast<const uint8_t*>(stream.data() + at), count);
        emulator.ClearDamage(); // what a painter does after each block
    }
}

void FeedLibvterm(const std::string& stream)
{
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (size_t at = 0; at < stream.size(); at += kBlock) {
        size_t count = std::min(kBlock, stream.size() - at);
        vterm_input_write(vt, stream.data() + at, count);
    }
    vterm_free(vt);
}

void Report(const char* name, const std::string& stream)
{
    double ours = MegabytesPerSecond(stream, FeedOurs);
    double theirs = MegabytesPerSecond(stream, FeedLibvterm);
    std::printf("%-6s ours %8.1f MB/s   libvterm %8.1f MB/s   ratio %5.2f\n", name, ours, theirs,
                ours / theirs);
}

} // namespace

// The optional argument is the size of each stream in MiB (default 32).
int main(int argc, char** argv)
{
    size_t streamBytes = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32u) << 20;
    if (streamBytes == 0) {
        std::fprintf(stderr, "usage: bench_terminal [MiB per stream]\n");
        return 2;
    }
    std::printf("bench_terminal: %zu MiB per stream, %zu-byte blocks, best of %d runs\n", streamBytes >> 20,
                kBlock, kRuns);
    Report("mixed", MixedTerminalStream(streamBytes));
    Report("plain", PlainTextStream(streamBytes));
    Report("switch", ColumnSwitchStream(streamBytes));
    return 0;
}
