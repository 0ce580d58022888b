/*
 * Builds and reads the bytes exchanged with the server-side command program. It builds the upload
 * request and header and the upload stream, where long lines are cut into marked pieces, and finds
 * lines the stream cannot carry. It also recognises a copy into the editor's working file, splits
 * a framed reply into kind, request name and body, and writes response files. The functions are
 * free and share no state. The session checks lines with FirstUncarriableLine before it sends
 * UploadHeader and the AppendUploadLine pieces.
 */
#include "RelayProtocol.h"

#include "OmbryStringManip.h"
#include "SafeFile.h"
#include "TarnCommon.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace relay {

namespace {

bool EndsWith(std::string_view text, std::string_view end)
{
    // The size check comes first, so substr never gets a position past the end.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // Casting to unsigned char first keeps tolower from receiving a negative value for bytes above
    // 0x7F.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

std::string NotConnectedResponse(std::string_view host)
{
    return "[201] ERROR: " + std::string(host) + " not connected.";
}

bool IsTransferFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and path separators could break a line or reach outside the command
        // directory.
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\')
            return false;
    }
    // The extensions are compared lower-cased, so ".CMD" or ".Resp" are refused too.
    const std::string lower = Lower(name);
    return !EndsWith(lower, kCommandExtension) && !EndsWith(lower, kResponseExtension) &&
           !EndsWith(lower, kPartialResponseExtension);
}

std::string UploadRequest(std::string_view item)
{
    std::string request(1, kFrameStart);
    // Every field, the last empty one included, is followed by the field byte, so the request ends
    // with two field bytes before the end byte.
    for (std::string_view field :
         {kSenderName, std::string_view("11"), item, std::string_view("upload"), item, std::string_view()}) {
        request += field;
        request += kFrameField;
    }
    request += kFrameEnd;
    return request;
}

std::string UploadHeader(const std::vector<std::string>& lines)
{
    size_t characters = 0;
    size_t formFeeds = 0;
    for (const std::string& line : lines) {
        characters += line.size();
        // Form feeds are counted twice: once among the characters and once in the third number.
        formFeeds += static_cast<size_t>(std::count(line.begin(), line.end(), '\f'));
    }
    return std::to_string(lines.size()) + " " + std::to_string(characters) + " " + std::to_string(formFeeds);
}

void AppendUploadLine(std::string& out, std::string_view line)
{
    // Uses >=, so a 400-character line becomes two marked pieces and then an empty line, while a
    // 450-character line becomes two marked pieces of 200 and a last piece of 50.
    while (line.size() >= kPieceLength) {
        out.append(line.substr(0, kPieceLength));
        out += kPieceMark;
        out += "\r\n";
        line.remove_prefix(kPieceLength);
    }
    // The unmarked last piece; empty after a line that filled its pieces exactly.
    out.append(line);
    out += "\r\n";
}

std::optional<size_t> FirstUncarriableLine(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // These bytes would be taken for frame delimiters, a trailing 0x01 for a piece mark, and a
        // line equal to the end marker would end the upload early.
        if (line.find_first_of(std::string{kFrameField, kFrameStart, kFrameEnd}) != std::string::npos ||
            (!line.empty() && line.back() == kPieceMark) || line == kEndOfUpload)
            return i + 1;
    }
    return std::nullopt;
}

std::optional<std::string> UploadItemOf(std::string_view packet)
{
    const std::string field5 = GetField(packet, kFrameField, 5);
    // Field 4 and the start of field 5 are compared lower-cased, so "COPY" and an upper-case
    // working-file name match too.
    if (Lower(GetField(packet, kFrameField, 4)) != "copy" ||
        Lower(field5).substr(0, kWorkingFile.size()) != kWorkingFile)
        return std::nullopt;
    return TextBetween(field5, " ", " (o");
}

std::optional<Reply> ParseReply(std::string_view frame)
{
    // Field bytes become line breaks, and after rejoining with CR LF the end bytes are stripped
    // and the text is split again. Index 1 is the kind, index 15 the request name, and the body
    // starts at 16, so at least one body line is needed.
    std::vector<std::string> lines = SplitLines(ReplaceAll(frame, std::string_view(&kFrameField, 1), "\r\n"));
    lines = SplitLines(StripChars(JoinCrLf(lines), std::string_view(&kFrameEnd, 1)));
    if (lines.size() <= static_cast<size_t>(kHeaderLines))
        return std::nullopt;
    Reply reply;
    reply.kind = lines[1];
    reply.requestName = lines[kHeaderLines - 1];
    reply.body.assign(lines.begin() + kHeaderLines, lines.end());
    return reply;
}

std::string JoinCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void WriteResponseFile(const std::string& directory, const std::string& name,
                       const std::vector<std::string>& lines)
{
    // The write can only fail with EEXIST when a response under that name already exists. Every
    // other error goes on to the caller.
    try {
        // Written as ".____" and moved to ".resp" without replacing one; the editor reads it at once,
        // so it is not synced.
        WriteFileSafely(directory + name + std::string(kResponseExtension), JoinCrLf(lines),
                        {.temporaryName = name + std::string(kPartialResponseExtension),
                         .replace = false,
                         .keepTemporaryIfTargetExists = true,
                         .sync = false});
    } catch (const SafeFileError& error) {
        // An existing response is never replaced; the new one stays under ".____".
        if (error.error() != EEXIST)
            throw;
    }
}

} // namespace relay
