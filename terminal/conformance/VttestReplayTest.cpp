// Replays what vttest sent for its menus 1, 2, 3, 4, 7, 8 and 9 (recorded by record_vttest.py) and
// compares the screen at every pause with the expected screen kept beside the recording.
//
// Each expected screen says whether libvterm, given the same bytes, shows the same text; where it
// does, libvterm is held to it as well, so those expectations are not merely our own output.
// Run with VTTEST_WRITE_EXPECTED=1 to write the expected screens afresh (then review them).
#include "IpTermEmulator.h"
#include "ScreenSnapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::string temp = path + ".tmp";
    std::ofstream(temp, std::ios::binary) << text;
    std::rename(temp.c_str(), path.c_str());
}

// The screen as text: the cursor, then each row with its trailing blanks removed.
std::string ScreenText(const ScreenSnapshot& shot)
{
    std::string text =
        "cursor " + std::to_string(shot.cursorRow) + "," + std::to_string(shot.cursorCol) + "\n";
    for (int row = 1; row <= shot.rows; ++row) {
        std::string line = shot.RowText(row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

class VttestReplay : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(VttestReplay, ScreensMatch)
{
    const std::string base = std::string(VTTEST_RECORDINGS) + "/menu" + GetParam();
    const std::string stream = ReadFile(base + ".bin");
    std::istringstream offsets(ReadFile(base + ".screens"));
    ASSERT_FALSE(stream.empty()) << base;
    const bool writing = std::getenv("VTTEST_WRITE_EXPECTED") != nullptr;

    TIpVT100Emulator emulator;
    size_t done = 0, offset = 0;
    for (int screen = 1; offsets >> offset; ++screen) {
        ASSERT_LE(offset, stream.size());
        emulator.ProcessBlock(stream.substr(done, offset - done));
        done = offset;
        std::string ours = ScreenText(SnapshotOf(emulator.Buffer()));
        std::string theirs = ScreenText(LibvtermSnapshot(stream.substr(0, offset)));
        char name[32];
        std::snprintf(name, sizeof name, "-%02d.screen", screen);
        const std::string path = base + name;
        if (writing) {
            WriteFile(path, std::string(ours == theirs ? "libvterm same\n" : "libvterm differs\n") + ours);
            continue;
        }
        std::string expected = ReadFile(path);
        ASSERT_FALSE(expected.empty()) << "no expected screen " << path;
        std::string header = expected.substr(0, expected.find('\n') + 1);
        std::string screenText = expected.substr(header.size());
        EXPECT_EQ(ours, screenText) << path;
        if (header == "libvterm same\n") {
            EXPECT_EQ(theirs, screenText) << "libvterm no longer agrees: " << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Menus, VttestReplay, ::testing::Values("1", "2", "3", "4", "7", "8", "9"));
