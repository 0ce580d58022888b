// The line-number prefix shown in front of each line while line numbers are on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

// "%.5u " of number: at least five digits, zero-filled, then a blank.
std::string LineNumberPrefix(unsigned number);
// Length of a leading prefix of five or more digits and a blank; 0 when the line has none.
std::size_t LineNumberPrefixLength(std::string_view line);

// Each line with its number (the first line is 1) in front.
std::vector<std::string> AddLineNumbers(const std::vector<std::string>& lines);
// Each line without a leading number prefix; lines without one are left as they are.
std::vector<std::string> RemoveLineNumbers(const std::vector<std::string>& lines);

} // namespace scrivel
