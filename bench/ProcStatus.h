// A figure from a process's status file in /proc, for the benchmarks' memory figures.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The field's figure in KiB ("VmRSS:", "VmHWM:") for a process id, or this process by default;
// 0 when the field is missing.
inline long StatusKiB(const char* field, const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}
