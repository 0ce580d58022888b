// Replays what vttest sent for its menus 1, 2, 3, 4, 7, 8 and 9 (recorded by record_vttest.py) and
// compares the screen at every pause with the expected screen kept beside the recording.
//
// Each expected screen says whether libvterm, given the same bytes, shows the same text; where it
// does, libvterm is held to it as well, so those expectations are not merely our own output. Where
// it does not, vttest/ORACLES must name the screen's outside oracle (xterm's screen or vttest's text).
// Run with VTTEST_WRITE_EXPECTED=1 to write the expected screens afresh (then review them).
#include "terminal/IpTermEmulator.h"
#include "terminal/conformance/ScreenSnapshot.h"
#include "terminal/conformance/VttestRecording.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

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

// The screens vttest/ORACLES names, each at the start of a line ("menu1-02 xterm").
std::set<std::string> ScreensWithOracles()
{
    std::set<std::string> names;
    std::istringstream lines(ReadRecordingFile(std::string(VTTEST_RECORDINGS) + "/ORACLES"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("menu", 0) == 0)
            names.insert(line.substr(0, line.find(' ')));
    return names;
}

class VttestReplay : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(VttestReplay, ScreensMatch)
{
    const std::string base = std::string(VTTEST_RECORDINGS) + "/menu" + GetParam();
    const VttestRecording recording = ReadVttestRecording(base);
    const std::string& stream = recording.stream;
    ASSERT_FALSE(stream.empty()) << base;
    const bool writing = std::getenv("VTTEST_WRITE_EXPECTED") != nullptr;

    const std::set<std::string> withOracles = ScreensWithOracles();
    TIpVT100Emulator emulator;
    size_t done = 0;
    for (size_t index = 0; index < recording.pauses.size(); ++index) {
        const size_t offset = recording.pauses[index];
        ASSERT_LE(offset, stream.size());
        emulator.ProcessBlock(stream.substr(done, offset - done));
        done = offset;
        std::string ours = ScreenText(SnapshotOf(emulator.Buffer()));
        std::string theirs = ScreenText(LibvtermSnapshot(stream.substr(0, offset)));
        const std::string path = ExpectedScreenPath(base, static_cast<int>(index) + 1);
        if (writing) {
            WriteFile(path, std::string(ours == theirs ? "libvterm same\n" : "libvterm differs\n") + ours);
            continue;
        }
        std::string expected = ReadRecordingFile(path);
        ASSERT_FALSE(expected.empty()) << "no expected screen " << path;
        std::string header = expected.substr(0, expected.find('\n') + 1);
        std::string screenText = expected.substr(header.size());
        EXPECT_EQ(ours, screenText) << path;
        if (header == "libvterm same\n") {
            EXPECT_EQ(theirs, screenText) << "libvterm no longer agrees: " << path;
        } else {
            const std::string file = path.substr(path.rfind('/') + 1);
            const std::string name = file.substr(0, file.size() - std::string(".screen").size());
            EXPECT_TRUE(withOracles.count(name)) << "no outside oracle named in ORACLES for " << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Menus, VttestReplay, ::testing::Values("1", "2", "3", "4", "7", "8", "9"));
