/*
 * Lists waiting command files in a connection's command directory, checks the file names a server
 * hands in, and turns a parsed reply into files there. WriteReplyFiles checks the request name
 * first. For an item reply it writes the transfer file before the response, so the response
 * appears only after the copy has succeeded. Every response goes through WriteResponseFile, which
 * never overwrites a response already waiting.
 */
#include "protocol/ReplyFiles.h"

#include "common/OmbryStringManip.h"
#include "common/SafeFile.h"
#include "common/TextLines.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace relay {

namespace {

bool EndsWithoutCase(std::string_view text, std::string_view end)
{
    // Case-insensitive suffix test. The size check keeps substr in range, so "x.CMD" matches
    // ".cmd", and a name shorter than the ending never matches.
    return text.size() >= end.size() && SameWithoutCase(text.substr(text.size() - end.size()), end);
}

} // namespace

std::string CommandDirectory(std::string_view programDirectory, std::string_view connectionName)
{
    return std::string(programDirectory) + EscapeFileName(connectionName) + "/";
}

std::vector<std::string> WaitingCommandFiles(const std::string& directory)
{
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads are used, so a missing directory or any error during iteration ends
    // the loop instead of throwing. A missing directory therefore gives an empty list.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // The strict size check drops a file named only ".cmd". symlink_status looks at the entry
        // itself, so a link is listed and only a real directory is skipped.
        if (name.size() > kCommandExtension.size() && EndsWithoutCase(name, kCommandExtension) &&
            it->symlink_status(error).type() != std::filesystem::file_type::directory)
            files.push_back(std::move(name));
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool IsTransferFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\')
            return false;
    }
    // Refusing these endings, matched without case as in "x.Resp", keeps a server-chosen file from
    // passing as a command or a response.
    return !EndsWithoutCase(name, kCommandExtension) && !EndsWithoutCase(name, kResponseExtension) &&
           !EndsWithoutCase(name, kPartialResponseExtension);
}

bool IsPrintableFileName(std::string_view name)
{
    constexpr size_t kMaxFileName = 255; // NAME_MAX of the file systems the directory lives on
    // Both suffixed forms must fit in 255 bytes. A 250-character name plus a five-character ending
    // is 255 and passes, while 251 gives 256 and fails. The last test admits only 0x20..0x7E.
    return IsTransferFileName(name) && name.size() + kPartialResponseExtension.size() <= kMaxFileName &&
           name.size() + kResponseExtension.size() <= kMaxFileName &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

void WriteResponseFile(const std::string& directory, const std::string& name,
                       const std::vector<std::string>& lines)
{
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

ReplyOutcome WriteReplyFiles(const std::string& directory, const Reply& reply)
{
    // Names from the server are used only as plain file names in the command directory.
    if (!IsTransferFileName(reply.requestName) || reply.kind == kKindNoResponse)
        return ReplyOutcome::Ignored;
    if (reply.kind != kKindItem) {
        WriteResponseFile(directory, reply.requestName, reply.body);
        return ReplyOutcome::ResponseWritten;
    }
    // An empty body gives an empty name, which IsTransferFileName refuses. So body.begin() + 1
    // below is reached only when there is at least one line.
    const std::string file = reply.body.empty() ? std::string() : reply.body.front();
    if (!IsTransferFileName(file)) {
        WriteResponseFile(directory, reply.requestName, {std::string(kRefusedTransferName)});
        return ReplyOutcome::TransferNameRefused;
    }
    try {
        // Like the response, read by the editor at once: not synced.
        WriteFileSafely(directory + file,
                        JoinCrLf(std::vector<std::string>(reply.body.begin() + 1, reply.body.end())),
                        {.sync = false});
    } catch (const std::exception&) {
        // When the transfer file fails, no response is written, so nothing announces a copy that
        // did not happen.
        return ReplyOutcome::TransferFileFailed;
    }
    WriteResponseFile(directory, reply.requestName, {std::string(kItemCopied)});
    return ReplyOutcome::ResponseWritten;
}

} // namespace relay
