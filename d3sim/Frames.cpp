#include "Frames.h"

#include "OmbryStringManip.h"
#include "SafeFile.h"

#include <algorithm>

#include <cerrno>

namespace d3sim {

namespace {

constexpr size_t kHeaderLines = 16;

} // namespace

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

std::string BuildFramedReply(const Reply& reply)
{
    std::vector<std::string> lines(kHeaderLines);
    lines[0] = "Scrivel.command";
    lines[1] = reply.Kind;
    lines[2] = "11";
    lines[15] = reply.RequestName;
    lines.insert(lines.end(), reply.Body.begin(), reply.Body.end());
    std::string frame(1, kFrameStart);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            frame += kFrameField;
        frame += lines[i];
    }
    frame += kFrameEnd;
    return frame;
}

std::vector<std::string> SplitPacket(std::string_view packet)
{
    const size_t start = packet.find(kFrameStart);
    if (start == std::string_view::npos)
        return {};
    const size_t end = packet.find(kFrameEnd, start);
    if (end == std::string_view::npos)
        return {};
    std::vector<std::string> fields;
    std::string_view inner = packet.substr(start + 1, end - start - 1);
    for (;;) {
        const size_t separator = inner.find(kFrameField);
        fields.emplace_back(inner.substr(0, separator));
        if (separator == std::string_view::npos)
            break;
        inner.remove_prefix(separator + 1);
    }
    return fields;
}

bool IsBareFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ')
            return false;
    return true;
}

bool IsPrintableFileName(std::string_view name)
{
    return IsBareFileName(name) &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

void WriteResponseFile(const std::string& commandDirectory, const std::string& name,
                       const std::vector<std::string>& lines)
{
    const std::string base = commandDirectory + name;
    try {
        WriteFileSafely(base + ".resp", JoinLines(lines),
                        {.temporaryName = name + ".____",
                         .replace = false,
                         .keepTemporaryIfTargetExists = true,
                         .sync = false});
    } catch (const SafeFileError& error) {
        // An existing response is never replaced; the new one stays under ".____".
        if (error.error() != EEXIST)
            throw;
    }
}

std::string WriteServiceReply(const std::string& commandDirectory, std::string_view frame)
{
    const std::string text =
        StripChars(ReplaceAll(frame, std::string(1, kFrameField), "\r\n"), std::string(1, kFrameEnd));
    std::vector<std::string> lines = SplitTextLines(text);
    if (lines.size() <= kHeaderLines)
        return {};
    const std::string name = lines[15];
    const std::string kind = lines[1];
    lines.erase(lines.begin(), lines.begin() + kHeaderLines);
    if (!IsBareFileName(name))
        return {};
    if (kind == kKindStarted)
        return {};
    if (kind == kKindItem) {
        const std::string file = lines.front();
        lines.erase(lines.begin());
        // The server names the file; it may only land inside the command directory.
        if (!IsBareFileName(file)) {
            WriteResponseFile(commandDirectory, name, {"[201] ERROR: Refused transfer file name."});
            return name;
        }
        try {
            WriteFileSafely(commandDirectory + file, JoinLines(lines), {.sync = false});
        } catch (const std::exception&) {
            return {};
        }
        lines = {"[805] 1 item copied"};
    }
    WriteResponseFile(commandDirectory, name, lines);
    return name;
}

} // namespace d3sim
