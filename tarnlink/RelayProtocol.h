// The relay's protocol with the server-side command program, spelled once for both ends: frame
// and upload bytes, reply kinds, the upload stream's encoding, reading a framed reply, and the
// response and transfer files in the command directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

inline constexpr char kFrameStart = '\x9F';
inline constexpr char kFrameField = '\x03';
inline constexpr char kFrameEnd = '\x9B';

// Single bytes the server sends while an upload is in progress.
inline constexpr char kNextBatch = '\x04';
inline constexpr char kUploadRefused = '\x05';
inline constexpr char kUploadAccepted = '\x06';

inline constexpr char kPieceMark = '\x01'; // the line goes on in the next piece
inline constexpr std::string_view kEndOfUpload = "\x01.\x02";
inline constexpr size_t kPieceLength = 200;
inline constexpr int kBatchLines = 50;

inline constexpr std::string_view kKindItem = "6.9";       // item text for a transfer file
inline constexpr std::string_view kKindNoResponse = "6.8"; // no response wanted
inline constexpr int kHeaderLines = 16;                    // line 1 the kind, line 15 the request name

inline constexpr std::string_view kCheckLine = "Scrivel.command";
inline constexpr std::string_view kCheckAnswer = "OK";
inline constexpr std::string_view kSenderName = "d3Tarnlink";
// Field 5 of a "copy" that first uploads the editor's working file: this, a blank, the file, " (o".
inline constexpr std::string_view kWorkingFile = "brackleeditordata";

inline constexpr std::string_view kCommandExtension = ".cmd";
inline constexpr std::string_view kResponseExtension = ".resp";
inline constexpr std::string_view kPartialResponseExtension = ".____";

inline constexpr std::string_view kNotInCommandProgram = "[201] ERROR: Not in Scrivel.command.";
inline constexpr std::string_view kTransferError = "[201] Error in Data Transfer.";
inline constexpr std::string_view kItemCopied = "[805] 1 item copied";
// "[201] ERROR: " + host + " not connected."
std::string NotConnectedResponse(std::string_view host);

// True for a printable file name that stays inside the directory it is joined to and cannot be
// taken for a command or a response: no "/", "\", control bytes, not "." or "..", and not ending
// in ".cmd", ".resp" or ".____".
bool IsTransferFileName(std::string_view name);

// Upload request for item: 0x9F "d3Tarnlink" 0x03 "11" 0x03 item 0x03 "upload" 0x03 item 0x03 0x03 0x9B.
std::string UploadRequest(std::string_view item);
// "lines characters form-feeds" (line breaks not counted).
std::string UploadHeader(const std::vector<std::string>& lines);
// One item line as it goes up, CR LF after each piece: pieces of 200 marked 0x01 while more
// follows. A line that fills its last piece exactly gets an empty piece after it, so it cannot
// run into the next line.
void AppendUploadLine(std::string& out, std::string_view line);
// The 1-based number of the first line the upload stream cannot carry (0x03, 0x9B, 0x9F, a line
// ending in 0x01, or the end marker itself); nothing when every line can go up.
std::optional<size_t> FirstUncarriableLine(const std::vector<std::string>& lines);

// The upload's transfer file when packet is a "copy" into the editor's working file (field 4
// "copy", field 5 "brackleeditordata <file> (o"); empty otherwise. Not checked for safety.
std::optional<std::string> UploadItemOf(std::string_view packet);

// A framed reply read as lines (0x03 ends a line, 0x9B dropped): kind, request name and body.
struct Reply
{
    std::string kind;
    std::string requestName;
    std::vector<std::string> body;
};
// Nothing when the reply has 16 lines or fewer.
std::optional<Reply> ParseReply(std::string_view frame);

// Lines, each followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Writes the response as name + ".____" and moves it to name + ".resp" without replacing one that
// exists (it then stays under ".____"). Throws SafeFileError when the file cannot be written.
void WriteResponseFile(const std::string& directory, const std::string& name,
                       const std::vector<std::string>& lines);

} // namespace relay
