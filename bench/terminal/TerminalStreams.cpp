/*
 * Builds repeatable byte streams for the terminal benchmarks: each generator seeds its own mt19937
 * with a fixed constant, so a given size always yields the same bytes. AppendLine is the shared
 * line maker. The mixed stream interleaves its lines with escape sequences, the plain stream uses
 * only lines, and the column-switch stream starts from plain text and then repeats a mode toggle.
 * Each result is cut to exactly the requested size, which may split a final line or sequence.
 */
#include "bench/terminal/TerminalStreams.h"

#include <cstdint>
#include <random>

namespace {

void AppendLine(std::string& out, std::mt19937& random)
{
    // A line is 20 to 79 characters drawn from 0x20 to 0x7E, since ' ' plus 0..94 stays printable.
    size_t length = 20 + random() % 60;
    for (size_t i = 0; i < length; ++i)
        out.push_back(static_cast<char>(' ' + random() % 95));
    out += "\r\n";
}

} // namespace

std::string MixedTerminalStream(size_t bytes)
{
    std::mt19937 random(20261212);
    std::string out;
    out.reserve(bytes + 256);
    size_t printable = 0;
    while (out.size() < bytes) {
        // Keep printable text at about 70% of the stream.
        if (printable * 10 < out.size() * 7) {
            size_t before = out.size();
            AppendLine(out, random);
            printable += out.size() - before - 2;
            continue;
        }
        switch (random() % 8) {
        case 0:
            out +=
                "\x1b[" + std::to_string(30 + random() % 8) + ";" + std::to_string(40 + random() % 8) + "m";
            break;
        case 1:
            out += "\x1b[0m";
            break;
        case 2:
            out +=
                "\x1b[" + std::to_string(1 + random() % 24) + ";" + std::to_string(1 + random() % 80) + "H";
            break;
        case 3:
            out += "\x1b[K";
            break;
        case 4:
            // Only about one in 16 of these erases the whole display; the rest erase from the
            // cursor down.
            out += random() % 16 == 0 ? "\x1b[2J" : "\x1b[J";
            break;
        case 5:
            out += "\x1b[" + std::to_string(2 + random() % 5) + ";" + std::to_string(15 + random() % 9) + "r";
            break;
        case 6:
            out += "\x1b[r";
            break;
        default:
            out += "\x1b[1;4m";
            break;
        }
    }
    out.resize(bytes);
    return out;
}

std::string PlainTextStream(size_t bytes)
{
    std::mt19937 random(1212);
    std::string out;
    out.reserve(bytes + 128);
    while (out.size() < bytes)
        AppendLine(out, random);
    out.resize(bytes);
    return out;
}

std::string ColumnSwitchStream(size_t bytes)
{
    // Enough text to fill 1,000 rows of scroll-back and the screen, so every row holds something.
    std::string out = PlainTextStream(1100 * 60);
    out.reserve(bytes + 16);
    while (out.size() < bytes)
        out += "\x1b[?3h\x1b[?3l";
    out.resize(bytes);
    return out;
}
