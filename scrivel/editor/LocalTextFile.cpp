#include "LocalTextFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace scrivel {

namespace {

// Bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string SystemError(int error)
{
    return std::strerror(error);
}

} // namespace

char16_t Cp1252ToUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : char16_t(byte);
}

std::optional<unsigned char> UnicodeToCp1252(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::u16string Cp1252ToUtf16(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = Cp1252ToUnicode(static_cast<unsigned char>(bytes[i]));
    return text;
}

std::optional<std::string> Utf16ToCp1252(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::optional<unsigned char> byte = UnicodeToCp1252(text[i]);
        if (!byte)
            return std::nullopt;
        bytes[i] = static_cast<char>(*byte);
    }
    return bytes;
}

std::string DetectLineBreakInText(std::string_view head)
{
    const std::size_t lf = head.substr(0, 1001).find('\n');
    return (lf != std::string_view::npos && lf > 0 && head[lf - 1] == '\r') ? std::string(CRLF)
                                                                            : std::string(LF);
}

std::string DetectLineBreak(const std::string& fileName)
{
    std::error_code error;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
        return std::string(LF); // also for a pipe, which could block the read
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return std::string(LF);
    std::string head;
    char ch;
    while (head.size() < 1001 && in.get(ch)) {
        head += ch;
        if (ch == '\n')
            break;
    }
    return DetectLineBreakInText(head);
}

std::vector<std::string> SplitLines(std::string_view bytes, std::string_view lineBreak)
{
    const bool dropCr = lineBreak == CRLF;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            return lines;
        }
        std::size_t end = lf;
        if (dropCr && end > start && bytes[end - 1] == '\r')
            --end;
        lines.emplace_back(bytes.substr(start, end - start));
        start = lf + 1;
    }
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineBreak)
{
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

LocalText ReadTextFile(const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::error_code statusError;
    const fs::file_status status = fs::status(fileName, statusError);
    if (fs::is_directory(status))
        throw ETextFileError("Cannot open file \"" + fileName + "\". It is a directory.");
    // A pipe or a device could block the editor or never end.
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw ETextFileError("Cannot open file \"" + fileName + "\". It is not a regular file.");
    // Document positions are int: a larger file could not be shown.
    std::error_code sizeError;
    if (fs::is_regular_file(status) &&
        fs::file_size(fileName, sizeError) > static_cast<std::uintmax_t>(std::numeric_limits<int>::max() / 2))
        throw ETextFileError("Cannot open file \"" + fileName + "\". It is too large to edit.");

    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw ETextFileError("Cannot open file \"" + fileName + "\". " + SystemError(errno));
    std::string bytes;
    char buffer[1 << 16];
    // read() (unlike copying the stream buffer) marks a failed read as bad.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw ETextFileError("Cannot read file \"" + fileName + "\". " + SystemError(errno));
    // A line is saved only up to its first NUL, so such a file would come back shortened.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
        throw ETextFileError("Cannot open file \"" + fileName + "\". Line " +
                             std::to_string(std::count(bytes.begin(), bytes.begin() + nul, '\n') + 1) +
                             " holds a NUL byte; it is not a text file.");
    LocalText text;
    text.lineBreak = DetectLineBreakInText(bytes);
    text.lines = SplitLines(bytes, text.lineBreak);
    return text;
}

void WriteFileAtomically(const std::string& fileName, std::string_view bytes)
{
    namespace fs = std::filesystem;
    // Through a symbolic link the file it points to is replaced; the link stays a link.
    std::string target = fileName;
    if (std::error_code linkError; fs::is_symlink(fileName, linkError)) {
        const fs::path resolved = fs::canonical(fileName, linkError);
        if (!linkError)
            target = resolved.string();
    }
    const std::string temporary = target + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw ETextFileError("Cannot create file \"" + fileName + "\". " + SystemError(errno));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const int error = errno;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw ETextFileError("Cannot write file \"" + fileName + "\". " + SystemError(error));
        }
    }
    std::error_code error;
    // A replaced file keeps its permissions.
    const fs::file_status existing = fs::status(target, error);
    if (!error && fs::exists(existing))
        fs::permissions(temporary, existing.permissions(), error);
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw ETextFileError("Cannot create file \"" + fileName + "\". " + error.message());
    }
}

void WriteTextFile(const std::string& fileName, const std::vector<std::string>& lines,
                   std::string_view lineBreak)
{
    WriteFileAtomically(fileName, JoinLines(lines, lineBreak));
}

} // namespace scrivel
