// A recording of what vttest sent for one menu, as record_vttest.py leaves it: MENU.bin holds the
// bytes, MENU.screens the offsets in them at which vttest paused for the user, and
// MENU-NN.screen the expected screen at pause NN.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The whole file, or "" when it cannot be read.
inline std::string ReadRecordingFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct VttestRecording
{
    std::string stream;
    std::vector<size_t> pauses;
};

// base names the menu without extension, e.g. ".../vttest/menu4".
inline VttestRecording ReadVttestRecording(const std::string& base)
{
    VttestRecording recording{ReadRecordingFile(base + ".bin"), {}};
    std::istringstream offsets(ReadRecordingFile(base + ".screens"));
    for (size_t offset; offsets >> offset;)
        recording.pauses.push_back(offset);
    return recording;
}

// The expected screen of pause number screen (from 1) beside the recording.
inline std::string ExpectedScreenPath(const std::string& base, int screen)
{
    char name[32];
    std::snprintf(name, sizeof name, "-%02d.screen", screen);
    return base + name;
}
