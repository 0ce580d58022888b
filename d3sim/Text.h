// Reading a file the way the stand-in's units do.
#pragma once

#include "common/SafeFile.h"

#include <string>

namespace d3sim {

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
