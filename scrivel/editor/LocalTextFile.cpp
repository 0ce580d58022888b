/*
 * Converts file bytes to and from lines. Windows-1252 bytes map one to one onto UTF-16 units, and
 * the line break is read from the first LF. Before ParseText splits the text, ReadTextFile checks
 * it for NUL bytes, line count and line length. Saving runs the other way: TextBytes joins the
 * lines, and SaveLocalFile hands them to SaveUserFile, rethrowing its errors as ETextFileError.
 */
#include "scrivel/editor/LocalTextFile.h"

#include "common/Cp1252.h"
#include "common/SafeFile.h"
#include "common/TextLines.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace scrivel {

namespace {

// Document positions are int: a larger file could not be shown.
constexpr std::size_t kMaxFileBytes = std::numeric_limits<int>::max() / 2;

} // namespace

std::u16string Cp1252ToUtf16(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = cp1252::ToUnicode(static_cast<unsigned char>(bytes[i]));
    return text;
}

std::optional<std::string> Utf16ToCp1252(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The first character with no byte in the code page abandons the conversion, so no partly
        // converted text comes back.
        const std::optional<unsigned char> byte = cp1252::FromUnicode(text[i]);
        if (!byte)
            return std::nullopt;
        bytes[i] = static_cast<char>(*byte);
    }
    return bytes;
}

std::string DetectLineBreakInText(std::string_view head)
{
    // Only the first LF inside the head decides, so "a\nb\r\n" counts as LF. The lf > 0 test keeps
    // an LF at index 0 from reading before the text, and such a file counts as LF.
    const std::size_t lf = head.substr(0, 1001).find('\n');
    return (lf != std::string_view::npos && lf > 0 && head[lf - 1] == '\r') ? std::string(CRLF)
                                                                            : std::string(LF);
}

std::string DetectLineBreak(const std::string& fileName)
{
    // Only SafeFileError is turned into the LF fallback; any other exception still reaches the
    // caller.
    try {
        return DetectLineBreakInText(
            ReadRegularFile(fileName, {.maxBytes = 1001, .followLinks = true, .headOnly = true}));
    } catch (const SafeFileError&) {
        return std::string(LF); // also for a pipe, which could block the read
    }
}

std::vector<std::string> SplitLines(std::string_view bytes, std::string_view lineBreak)
{
    std::vector<std::string> lines;
    // Only a break equal to CR LF splits at CR LF; any other string, such as a lone CR, splits at
    // LF.
    ForEachLine(bytes, lineBreak == CRLF ? LineRule::SplitAtCrLf : LineRule::SplitAtLf,
                [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineBreak)
{
    // A longer break string is cut, so "\r\n\r" joins the lines with CR LF.
    const std::string_view separator = lineBreak.substr(0, 2);
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            bytes += separator;
        const std::string& line = lines[i];
        bytes.append(line, 0, line.find('\0')); // a line ends at its first NUL
    }
    return bytes;
}

LocalText ParseText(std::string_view bytes)
{
    LocalText text;
    text.lineBreak = DetectLineBreakInText(bytes);
    text.lines = SplitLines(bytes, text.lineBreak);
    // A CR LF file also ends in LF, so "A\r\nB\r\n" gives A, B and an empty rest, which the next
    // step drops.
    text.lastLineEnded = bytes.ends_with('\n');
    if (text.lastLineEnded)
        text.lines.pop_back(); // the empty rest after the last break is no line
    return text;
}

std::string TextBytes(const LocalText& text)
{
    std::string bytes = JoinLines(text.lines, text.lineBreak);
    // With no lines there is no break to write, so the result is empty even when lastLineEnded is
    // set.
    if (text.lastLineEnded && !text.lines.empty())
        bytes += text.lineBreak.substr(0, 2);
    return bytes;
}

LocalText ReadTextFile(const std::string& fileName)
{
    std::string bytes;
    try {
        bytes = ReadRegularFile(fileName, {.maxBytes = kMaxFileBytes, .followLinks = true});
    } catch (const SafeFileError& error) {
        // The directory test reports through an error code, so a failing check cannot throw out of
        // the handler, and the read error is reported instead.
        std::error_code ignored;
        if (std::filesystem::is_directory(fileName, ignored))
            throw ETextFileError("Cannot open file \"" + fileName + "\". It is a directory.");
        throw ETextFileError(error.what());
    }
    // A line is saved only up to its first NUL, so such a file would come back shortened.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
        throw ETextFileError("Cannot open file \"" + fileName + "\". Line " +
                             std::to_string(std::count(bytes.begin(), bytes.begin() + nul, '\n') + 1) +
                             " holds a NUL byte; it is not a text file.");
    // Counted before a string is made for each line; a final break ends the last line.
    const LineRule rule = DetectLineBreakInText(bytes) == CRLF ? LineRule::SplitAtCrLf : LineRule::SplitAtLf;
    if (CountLines(bytes, rule) - (bytes.ends_with('\n') ? 1 : 0) > kMaxTextLines)
        throw ETextFileError("Cannot open file \"" + fileName + "\". It has more than " +
                             std::to_string(kMaxTextLines) + " lines, more than the editor can hold.");
    // The row found counts from 0, while the message counts lines from 1.
    if (const std::size_t row = FirstLineLongerThan(bytes, rule, kMaxLineLength); row != std::string::npos)
        throw ETextFileError("Cannot open file \"" + fileName + "\". Line " + std::to_string(row + 1) +
                             " has more than " + std::to_string(kMaxLineLength) +
                             " characters, more than the editor can hold.");
    return ParseText(bytes);
}

void SaveLocalFile(const std::string& fileName, std::string_view bytes)
{
    try {
        // Only SafeFileError is rewrapped, and the message stays the save's own.
        SaveUserFile(fileName, bytes);
    } catch (const SafeFileError& error) {
        throw ETextFileError(error.what());
    }
}

void WriteTextFile(const std::string& fileName, const LocalText& text)
{
    SaveLocalFile(fileName, TextBytes(text));
}

} // namespace scrivel
