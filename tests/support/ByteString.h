// A test's bytes written as numbers, for wire streams full of control codes (Telnet's IAC and
// its options): Bytes({255, 251, 1}).
#pragma once

#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}
