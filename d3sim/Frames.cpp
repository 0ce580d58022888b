/*
 * Builds and splits the 0x9F…0x9B frames of the command program and turns one framed reply into
 * the files the connection program reads. BuildFramedReply lays a Reply over an empty header,
 * SplitPacket cuts a frame back into its fields, and WriteServiceReply parses a frame through
 * relay::ParseReply, checks the names it carries with IsBareFileName, then writes a transfer file
 * and the response file.
 */
#include "Frames.h"

#include "OmbryStringManip.h"
#include "SafeFile.h"
#include "TarnCommon.h"

#include <algorithm>
#include <optional>

namespace d3sim {

using relay::kHeaderLines;

std::vector<std::string> SplitTextLines(std::string_view text)
{
    return SplitLines(text);
}

std::string BuildFramedReply(const Reply& reply)
{
    std::vector<std::string> lines(kHeaderLines);
    lines[0] = "Scrivel.command";
    lines[1] = reply.Kind;
    lines[2] = "11";
    lines[15] = reply.RequestName;
    lines.insert(lines.end(), reply.Body.begin(), reply.Body.end());
    // Fields are joined by 0x03 with none before the first or after the last: kind "6.1" and body
    // {"x"} give 0x9F "Scrivel.command" 0x03 "6.1" 0x03 "11" 0x03 … 0x03 "x" 0x9B.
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
    // Bytes before the first 0x9F, and after the first 0x9B that follows it, are ignored;
    // "\x9F\x9B" yields one empty field, not none.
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

std::string WriteServiceReply(const std::string& commandDirectory, std::string_view frame)
{
    std::optional<relay::Reply> reply = relay::ParseReply(frame);
    // A "6.8" reply is dropped here, before its body is looked at.
    if (!reply || !IsBareFileName(reply->requestName) || reply->kind == kKindStarted)
        return {};
    const std::string& name = reply->requestName;
    std::vector<std::string> lines = std::move(reply->body);
    if (reply->kind == kKindItem) {
        const std::string file = lines.front();
        lines.erase(lines.begin());
        // The server names the file; it may only land inside the command directory.
        if (!IsBareFileName(file)) {
            WriteResponseFile(commandDirectory, name, {"[201] ERROR: Refused transfer file name."});
            return name;
        }
        try {
            // The directory and the name are joined by plain concatenation, so commandDirectory
            // has to end with a path separator; a failed write returns empty and leaves no
            // response file.
            WriteFileSafely(commandDirectory + file, relay::JoinCrLf(lines), {.sync = false});
        } catch (const std::exception&) {
            return {};
        }
        lines = {std::string(relay::kItemCopied)};
    }
    WriteResponseFile(commandDirectory, name, lines);
    return name;
}

} // namespace d3sim
