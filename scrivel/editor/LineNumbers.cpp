/*
 * Builds and strips the zero-filled number prefix of numbered lines: AddLineNumbers writes it with
 * LineNumberPrefix, and RemoveLineNumbers measures it with LineNumberPrefixLength, so a prefix one
 * writes is one the other takes off.
 */
#include "scrivel/editor/LineNumbers.h"

#include <cstdio>

namespace scrivel {

std::string LineNumberPrefix(unsigned number)
{
    char buffer[16];
    // 7 becomes "00007 " (six characters); 123456 keeps all its digits as "123456 ".
    std::snprintf(buffer, sizeof buffer, "%.5u ", number);
    return buffer;
}

std::size_t LineNumberPrefixLength(std::string_view line)
{
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    // The digits must be followed by a blank: "00012 x" gives 6, while "00012" alone or "1234 x"
    // gives 0.
    return (digits >= 5 && digits < line.size() && line[digits] == ' ') ? digits + 1 : 0;
}

std::vector<std::string> AddLineNumbers(const std::vector<std::string>& lines)
{
    std::vector<std::string> numbered;
    numbered.reserve(lines.size());
    unsigned number = 0;
    for (const std::string& line : lines)
        numbered.push_back(LineNumberPrefix(++number) + line);
    return numbered;
}

std::vector<std::string> RemoveLineNumbers(const std::vector<std::string>& lines)
{
    std::vector<std::string> plain;
    plain.reserve(lines.size());
    for (const std::string& line : lines)
        plain.push_back(line.substr(LineNumberPrefixLength(line)));
    return plain;
}

} // namespace scrivel
