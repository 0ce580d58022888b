// Our VT100 emulator against libvterm: the same byte streams into both, then screen text, the
// attributes both keep, the eight basic colours and the cursor compared.
//
// Where this terminal deliberately behaves otherwise, the streams stay on our side only (see
// DeliberateDifferences below) and are checked against our own expectations instead:
//   - VT52 mode (libvterm has none);
//   - erase in display 2 and form feed move the screen into the scroll-back; form feed erases the
//     screen (libvterm: a line feed); erase characters goes on into the following rows;
//   - CAN and SUB do not cancel a sequence in progress;
//   - sub-parameters (':') drop the whole sequence;
//   - 17 or more parameters (libvterm crashes on them);
//   - bytes 0x80-0xFF (line-drawing stand-ins here, C1 controls or Latin-1 there), character sets
//     and double-size lines (told apart by font here, by Unicode there);
//   - DECALN keeps the margins and the cursor; setting origin mode does not home the cursor;
//   - cells that deleting or inserting characters or lines brings in take every current attribute
//     and colour (libvterm: only some), so random streams compare blank cells by character only;
//   - inserting and deleting characters works outside the scroll region too (libvterm: ignored);
//   - restoring the cursor before any save gives row 1, column 1 and the default colours;
//   - a wrap left pending while automatic wrap was off happens once it is switched on;
//   - a count of 0 inserts or deletes nothing (libvterm: one);
//   - index and reverse index drop a pending wrap (libvterm keeps it);
//   - a new scroll region puts the cursor on the region's top row (libvterm: on row 1);
//   - cursor up and down stop at the scroll region's margins (libvterm passes them);
//   - numbers up to 2147483647 are taken as they are (libvterm wraps them round);
//   - set and reset mode take every parameter (libvterm: only the first);
//   - colours beyond SGR 30-37 / 40-47, invisible text, and the window-size modes.
#include "terminal/IpTermEmulator.h"
#include "terminal/conformance/ScreenSnapshot.h"

#include <gtest/gtest.h>

#include <random>

namespace {

ScreenSnapshot OursAfter(const std::string& bytes)
{
    TIpVT100Emulator emulator;
    emulator.ProcessBlock(bytes);
    return SnapshotOf(emulator.Buffer());
}

void ExpectSameAsLibvterm(const std::string& name, const std::string& bytes)
{
    std::string differences = ScreenSnapshot::Differences(OursAfter(bytes), LibvtermSnapshot(bytes));
    EXPECT_EQ(differences, "") << name << "\nstream: " << Printable(bytes);
}

std::string Csi(const std::string& body)
{
    return "\x1b[" + body;
}

// A random stream of what both terminals implement alike.
std::string SharedStream(std::mt19937& random, int tokens)
{
    bool regionActive = false; // some moves and edits differ while a region is set
    bool saved = false;        // restoring before any save differs
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto number = [&](int n) { return std::to_string(pick(n)); };
    std::string out;
    for (int i = 0; i < tokens; ++i) {
        switch (pick(24)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            int length = 1 + pick(90);
            for (int k = 0; k < length; ++k)
                out.push_back(static_cast<char>('!' + pick(94)));
            break;
        }
        case 5:
            out += "\r\n";
            break;
        case 6:
            out += pick(2) ? "\n" : "\r";
            break;
        case 7:
            out += pick(2) ? "\b" : "\t";
            break;
        case 8:
            out +=
                Csi((pick(3) ? number(30) : "") + (pick(4) ? ";" + number(90) : "") + (pick(2) ? "H" : "f"));
            break;
        case 9:
            out += Csi((pick(3) ? number(30) : "") + (regionActive ? "CD"[pick(2)] : "ABCD"[pick(4)]));
            break;
        case 10:
            out += Csi(number(3) + "J");
            break;
        case 11:
            out += Csi((pick(2) ? number(3) : "") + "K");
            break;
        case 12:
            out += Csi((pick(3) ? std::to_string(1 + pick(12)) : "") +
                       (regionActive ? "LM"[pick(2)] : "@PLM"[pick(4)]));
            break;
        case 13: {
            static const char* codes[] = {"0", "1", "4", "5", "7", "22", "24", "25", "27", "", "3", "4"};
            std::string sgr = codes[pick(12)];
            if (sgr == "3" || sgr == "4")
                sgr += number(8);
            out += Csi(sgr + (pick(2) ? ";" + std::string(pick(2) ? "1" : "4") + number(8) : "") + "m");
            break;
        }
        case 14: {
            int top = 1 + pick(12), bottom = top + 1 + pick(24 - top);
            regionActive = pick(4) != 0;
            out += regionActive ? Csi(std::to_string(top) + ";" + std::to_string(bottom) + "r") : Csi("r");
            out += Csi("H"); // the cursor's place after a new region differs
            break;
        }
        case 15:
            out += std::string("\r\x1b") + "DEM"[pick(3)]; // a wrap pending across them differs
            break;
        case 16:
            out += saved && pick(2) ? "\x1b"
                                      "8"
                                    : "\x1b"
                                      "7";
            saved = true;
            break;
        case 17:
            out += Csi(pick(2) ? "4h" : "4l");
            break;
        case 18:
            out += Csi(pick(3) ? "?7h" : "?7l") + "\r"; // a wrap left pending across the switch differs
            break;
        case 19:
            out += Csi(pick(2) ? "20h" : "20l");
            break;
        case 20:
            out += pick(2) ? "\x1bH" : Csi(pick(2) ? "g" : "3g");
            break;
        case 21:
            if (pick(8) == 0) {
                out += "\x1b"
                       "c"; // a full reset now and then
                regionActive = false;
                saved = false;
            }
            break;
        default:
            out += Csi(std::to_string(1 + pick(24)) + ";" + std::to_string(1 + pick(80)) + "H");
            break;
        }
    }
    return out;
}

} // namespace

TEST(VtermDifferential, NamedStreams)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text and wrap", std::string(200, 'w') + "\r\nnext"},
        {"wrap at the bottom right", "\x1b[24;80Hxy"},
        {"carriage return clears the pending wrap", std::string(80, 'a') + "\rb"},
        {"no autowrap", "\x1b[?7l" + std::string(100, 'n')},
        {"scroll region line feeds", "\x1b[5;10r\x1b[10;1Hlast\n\n\nx"},
        {"reverse index at the top margin", "\x1b[5;10r\x1b[5;1Htop\x1bMnew"},
        {"cursor moves stop at the screen's edges", "\x1b[7;7H\x1b[20A*\x1b[30B*\x1b[99C*\x1b[99D*"},
        {"erase in display", "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J\x1b[1;2H\x1b[1J"},
        {"erase in line", "abcdef\x1b[1;3H\x1b[K\r\nabcdef\x1b[2;3H\x1b[1K\r\nabcdef\x1b[2K"},
        {"insert and delete characters", "abcdef\x1b[1;2H\x1b[2P\x1b[3@X"},
        {"insert and delete lines", "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[L\x1b[3;1H\x1b[2M"},
        {"insert mode", "abc\x1b[1;2H\x1b[4hXY\x1b[4lZ"},
        {"newline mode", "\x1b[20hab\ncd\x1b[20l\nef"},
        {"tabs", "\tA\x1b[1;5H\x1bH\r\tB\x1b[3g\r\tC"},
        {"save and restore", "\x1b[31m\x1b[3;3H\x1b"
                             "7\x1b[m\x1b[10;10Hx\x1b"
                             "8y"},
        {"colours and attributes", "\x1b[1;4;5;7;32;45mA\x1b[22;24;25;27mB\x1b[0mC\x1b[33;41mD\x1b[mE"},
        {"colours fill erased cells", "\x1b[44mab\x1b[K\r\n\x1b[2J"},
        {"index and next line", "ab\x1b"
                                "Dc\x1b"
                                "Ed"},
        {"zero and omitted parameters", "\x1b[0;0Hx\x1b[;5Hy\x1b[0Cz\x1b[5;H"},
        {"full reset", "\x1b[31mabc\x1b[5;10r\x1b"
                       "c"
                       "x"},
        {"large numbers", "\x1b[9999;9999Hx\x1b[9999Ay\x1b[9999D"},
        {"backspace at the margin", "\bx\b\by"},
        {"control inside a sequence", "\x1b[1\r0;3Hz"},
        {"double-width rows hold half the columns",
         "\x1b#6" + std::string(45, 'd') +
             "\x1b[5;1H\x1b#6\x1b[5;70Hx\x1b[6;1H\x1b#6\x1b[6;33H\ty\x1b[4;60H\x1b[2Bz"},
    };
    for (const auto& [name, bytes] : cases)
        ExpectSameAsLibvterm(name, bytes);
}

TEST(VtermDifferential, RandomStreams)
{
    std::mt19937 random(6);
    for (int i = 0; i < 500; ++i) {
        std::string bytes = SharedStream(random, 60);
        std::string differences =
            ScreenSnapshot::Differences(OursAfter(bytes), LibvtermSnapshot(bytes), /*blankAttributes=*/false);
        ASSERT_EQ(differences, "") << "stream " << i << ": " << Printable(bytes);
    }
}

// The deliberate differences, checked on our side against what this terminal is meant to do.
TEST(VtermDifferential, DeliberateDifferences)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int row;
        std::string rowText; // the row's first characters
        int cursorRow, cursorCol;
    };
    const std::vector<Case> cases = {
        {"VT52 cursor addressing", "\x1b[?2l\x1bY%(x\x1b<", 6, "        x", 6, 10},
        {"VT52 erase to end of line",
         "abc\x1b[?2l\x1b"
         "D\x1bK",
         1, "ab ", 1, 3},
        {"erase characters runs on", "\x1b[1;79Hab\r\ncd\x1b[1;79H\x1b[4X", 2, "  ", 1, 79},
        {"form feed erases the screen", "abc\x0c", 1, "   ", 1, 4},
        {"CAN does not cancel",
         "\x1b[3\x18"
         "1mx",
         1, "x", 1, 2},
        {"sub-parameters drop the sequence", "\x1b[4:3mx\x1b[1:2Hy", 1, "xy", 1, 3},
        {"seventeen parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mx", 1, "x", 1, 2},
        {"DECALN keeps the cursor", "\x1b[5;10r\x1b[7;7H\x1b#8", 24, "EEEE", 7, 7},
        {"cursor up stops at the top margin", "\x1b[5;10r\x1b[7;7H\x1b[20A*", 5, "      *", 5, 8},
        {"the largest numbers", "\x1b[2147483647;2147483647Hx", 24, std::string(79, ' ') + "x", 24, 80},
        {"origin mode does not home", "\x1b[5;10r\x1b[7;7H\x1b[?6h", 7, "", 7, 7},
        {"several modes at once", "abc\x1b[1;2H\x1b[4;20hXY\nZ\x1b[20;4l\rW", 1, "aXYbc", 2, 2},
    };
    for (const Case& c : cases) {
        TIpVT100Emulator emulator;
        emulator.ProcessBlock(c.bytes);
        const TIpTerminalBuffer& buffer = emulator.Buffer();
        std::string row(reinterpret_cast<const char*>(buffer.GetLineCharPtr(c.row)), c.rowText.size());
        EXPECT_EQ(row, c.rowText) << c.name;
        EXPECT_EQ(buffer.CursorScreenRow(), c.cursorRow) << c.name;
        EXPECT_EQ(buffer.CursorCol(), c.cursorCol) << c.name;
    }
    TIpVT100Emulator emulator;
    emulator.ProcessBlock("old\x1b[2J");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(emulator.Buffer().GetLineCharPtr(-23)), 3), "old")
        << "erase in display 2 keeps the screen in the scroll-back";
}
