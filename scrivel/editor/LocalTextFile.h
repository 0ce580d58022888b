// Local source files: 8-bit text in the Windows-1252 code page, line break detected from the file.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

// A file could not be read or written; the message names the file and the cause.
class ETextFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Windows-1252 text to and from UTF-16, one code unit a byte (common/Cp1252.h: every byte has a
// character of its own).
std::u16string Cp1252ToUtf16(std::string_view bytes);
// Fails (nullopt) when a character has no byte in the code page.
std::optional<std::string> Utf16ToCp1252(std::u16string_view text);

inline constexpr std::string_view LF = "\n";
inline constexpr std::string_view CRLF = "\r\n";

// CR LF when the first LF within the first 1001 bytes follows a CR; LF otherwise, also when
// the file is missing, unreadable or not a regular file.
std::string DetectLineBreak(const std::string& fileName);
// The same decision on text already in memory.
std::string DetectLineBreakInText(std::string_view text);

// The lines of text: split at each LF; with a CR LF break the CR before each LF is dropped too.
// A text ending in a break ends with an empty line, so JoinLines gives the bytes back.
std::vector<std::string> SplitLines(std::string_view bytes, std::string_view lineBreak);
// The lines joined by the break (at most its first two characters); each line is cut at its first NUL.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineBreak);

// A text file as lines. The break after the last line ends that line and starts no new one, so
// "A\nB\n" is the two lines A and B; lastLineEnded tells it from "A\nB".
struct LocalText
{
    std::vector<std::string> lines;
    std::string lineBreak;
    bool lastLineEnded = true;
};
// The lines of a file's bytes, split at the break the file uses (DetectLineBreakInText).
LocalText ParseText(std::string_view bytes);
// The bytes of the lines: each followed by the break (at most its first two characters), the last
// one only when lastLineEnded; each line cut at its first NUL. ParseText's result gives the bytes back.
std::string TextBytes(const LocalText& text);

// Most lines a text loaded into the editor may have.
inline constexpr std::size_t kMaxTextLines = 1'000'000;

// Longest line a text loaded into the editor may have: the editor lays out a line again at each
// key typed into it, which beyond this length takes longer than a key may.
inline constexpr std::size_t kMaxLineLength = 10'000;

// Reads and parses the whole file; throws ETextFileError, also for what is not a regular file, for a file
// holding a NUL byte (its lines could not be saved back whole), for one of more than kMaxTextLines
// lines and for one with a line longer than kMaxLineLength.
LocalText ReadTextFile(const std::string& fileName);
// Saves bytes as careful editors do (see SaveUserFile): through a link to the file it names, a
// read-only file refused, owner, mode and hard links kept; throws ETextFileError.
void SaveLocalFile(const std::string& fileName, std::string_view bytes);
void WriteTextFile(const std::string& fileName, const LocalText& text);

} // namespace scrivel
