// Re-indenting Pick BASIC source and dropping blank lines; both work on whole line lists.
#pragma once

#include <string>
#include <vector>

namespace scrivel {

struct FormatSettings
{
    int spaceBoundary = 0; // left margin in blanks
    int spaceIndent = 0;   // indent step in blanks
};

// Every line re-indented by its first and last words; comment lines, blank lines and
// statements that cannot be analysed come back unchanged.
std::vector<std::string> ReformatLines(const std::vector<std::string>& lines, FormatSettings settings);

// The lines that are not empty after trimming.
std::vector<std::string> RemoveBlankLines(const std::vector<std::string>& lines);

} // namespace scrivel
