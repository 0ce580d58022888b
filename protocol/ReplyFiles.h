// The files a reply of the command program becomes in the command directory, as the connection
// program writes them and the editor reads them, and the rule for the names the server hands in.
#pragma once

#include "protocol/RelayProtocol.h"

#include <string>
#include <string_view>
#include <vector>

namespace relay {

// The command directory of a connection: the connection program's own directory (ending in "/"),
// the connection's name with the characters a file name cannot hold escaped, and "/". The
// editor's command, response and transfer files of that connection live there.
std::string CommandDirectory(std::string_view programDirectory, std::string_view connectionName);

// True for a printable file name that stays inside the directory it is joined to and cannot be
// taken for a command or a response: no "/", "\", control bytes, not "." or "..", and not ending
// in ".cmd", ".resp" or ".____".
bool IsTransferFileName(std::string_view name);
// A transfer file name of printable ASCII characters only (no tab, escape, 0x03 or 0x9B), short
// enough that its response files fit the file-name limit: fit to name a request, whose answer is
// addressed by it and which travels inside a packet.
bool IsPrintableFileName(std::string_view name);

// The ".cmd" files waiting in directory (the ending matched without case), file names only, in name
// order: every entry but a directory, also a link, a pipe or a name with control bytes in it, so
// that each is answered or removed instead of waiting for ever.
std::vector<std::string> WaitingCommandFiles(const std::string& directory);

// The answer to a "6.9" reply whose transfer file name is refused, so the editor learns of it at once.
inline constexpr std::string_view kRefusedTransferName = "[201] ERROR: Refused transfer file name.";

// Writes the response as name + ".____" and moves it to name + ".resp" without replacing one that
// exists (it then stays under ".____"). Throws SafeFileError when the file cannot be written.
void WriteResponseFile(const std::string& directory, const std::string& name,
                       const std::vector<std::string>& lines);

enum class ReplyOutcome
{
    Ignored,             // a "6.8" reply, or a request name that is no transfer file name
    ResponseWritten,     // the response file is there (for "6.9" after the transfer file)
    TransferNameRefused, // a "6.9" reply whose transfer file name is refused: answered kRefusedTransferName
    TransferFileFailed,  // the transfer file could not be written: nothing else written
};

// Turns a reply into files in directory (ending in "/"): a "6.9" reply writes its transfer file
// (the body's first line names it, the rest is its text) and the response "[805] 1 item copied",
// or, when that name is refused, only the response kRefusedTransferName;
// a "6.8" reply writes nothing; any other kind writes its body as the response file. Throws
// SafeFileError when the response cannot be written.
ReplyOutcome WriteReplyFiles(const std::string& directory, const Reply& reply);

} // namespace relay
