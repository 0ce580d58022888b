// Cutting 8-bit text into lines without a string per line: each line is handed to the caller as a
// view into the text, so a file of nothing but line breaks costs no more memory than its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class LineRule
{
    // As a text-file reader reads: CR LF, CR or LF ends a line; a final line end starts no further
    // line; an empty text is one empty line. ("a\r\nb\n" is "a", "b".)
    TextReader,
    // At each LF, the line keeping any CR; a final LF is followed by an empty last line, so joining
    // the lines with LF gives the bytes back. ("a\r\nb\n" is "a\r", "b", "".)
    SplitAtLf,
    // As SplitAtLf, with the CR directly before each LF dropped. ("a\r\nb\n" is "a", "b", "".)
    SplitAtCrLf,
};

// Calls onLine(std::string_view line) for every line of text in order. The views point into text.
template <typename OnLine> void ForEachLine(std::string_view text, LineRule rule, OnLine&& onLine)
{
    std::size_t start = 0;
    if (rule == LineRule::TextReader) {
        if (text.empty()) {
            onLine(text);
            return;
        }
        while (start < text.size()) {
            const std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                onLine(text.substr(start));
                return;
            }
            onLine(text.substr(start, end - start));
            start = end + 1;
            if (text[end] == '\r' && start < text.size() && text[start] == '\n')
                ++start;
        }
        return;
    }
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            onLine(text.substr(start));
            return;
        }
        std::size_t end = lf;
        if (rule == LineRule::SplitAtCrLf && end > start && text[end - 1] == '\r')
            --end;
        onLine(text.substr(start, end - start));
        start = lf + 1;
    }
}

// The lines of a text as strings, by LineRule::TextReader, except that an empty text gives no lines.
inline std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    if (!text.empty())
        ForEachLine(text, LineRule::TextReader,
                    [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Each line followed by CR LF: the text a Windows text file holds.
inline std::string JoinCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The number (from 0) of the first line ForEachLine would hand out that is longer than limit; npos
// when there is none.
inline std::size_t FirstLineLongerThan(std::string_view text, LineRule rule, std::size_t limit)
{
    std::size_t row = 0, found = std::string_view::npos;
    ForEachLine(text, rule, [&](std::string_view line) {
        if (line.size() > limit && found == std::string_view::npos)
            found = row;
        ++row;
    });
    return found;
}

// How many lines ForEachLine would hand out.
inline std::size_t CountLines(std::string_view text, LineRule rule)
{
    std::size_t count = 0;
    ForEachLine(text, rule, [&count](std::string_view) { ++count; });
    return count;
}
