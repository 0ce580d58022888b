// Small text helpers shared by the stand-in's units.
#pragma once

#include "SafeFile.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace d3sim {

inline std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Blanks and control characters off both ends.
inline std::string Trim(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

// A regular file's content, read without following a link or waiting on a pipe, up to the
// editor's 32 MiB; false when it cannot be had.
inline bool ReadFile(const std::string& path, std::string& content)
{
    try {
        content = ReadRegularFile(path);
        return true;
    } catch (const SafeFileError&) {
        return false;
    }
}

} // namespace d3sim
