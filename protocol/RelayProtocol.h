// The relay's protocol with the server-side command program, spelled once for the connection
// program, the editor's client and the D3 stand-in: frame and upload bytes, reply kinds, framing
// and reading a reply, and the upload stream's encoding. The command packet is in CommandPacket.h,
// the files made in the command directory in ReplyFiles.h.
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

inline constexpr std::string_view kKindText = "6.1";       // an ordinary response
inline constexpr std::string_view kKindItem = "6.9";       // item text for a transfer file
inline constexpr std::string_view kKindNoResponse = "6.8"; // no response wanted
inline constexpr int kHeaderLines = 16;                    // line 1 the kind, line 15 the request name

inline constexpr std::string_view kCheckLine = "Scrivel.command";
inline constexpr std::string_view kCheckAnswer = "OK";
inline constexpr std::string_view kSenderName = "d3Tarnlink";
// The server's file the editor's text passes through (names match without case). Field 5 of a
// "copy" that first uploads the editor's text: this, a blank, the transfer file, " (o".
inline constexpr char kWorkingFile[] = "BrackleEditordata";
// The server's file the syntax check copies an item into, to compile it there and delete it.
inline constexpr char kSyntaxCheckFile[] = "temp";

inline constexpr std::string_view kCommandExtension = ".cmd";
inline constexpr std::string_view kResponseExtension = ".resp";
inline constexpr std::string_view kPartialResponseExtension = ".____";

inline constexpr std::string_view kNotInCommandProgram = "[201] ERROR: Not in Scrivel.command.";
inline constexpr std::string_view kTransferError = "[201] Error in Data Transfer.";
inline constexpr std::string_view kItemCopied = "[805] 1 item copied";
// "[201] ERROR: " + host + " not connected."
std::string NotConnectedResponse(std::string_view host);

// 0x9F, the fields separated by 0x03, 0x9B.
std::string Framed(const std::vector<std::string_view>& fields);

// Upload request for item: 0x9F "d3Tarnlink" 0x03 "11" 0x03 item 0x03 "upload" 0x03 item 0x03 0x03 0x9B.
std::string UploadRequest(std::string_view item);
// "lines characters form-feeds" (line breaks not counted).
std::string UploadHeader(const std::vector<std::string>& lines);
// One item line as it goes up, CR LF after each piece: pieces of 200 marked 0x01 while more
// follows. A line that fills its last piece exactly gets an empty piece after it, so it cannot
// run into the next line.
void AppendUploadLine(std::string& out, std::string_view line);
// The first place the upload stream cannot carry: 1-based line and column and the byte there (0x03,
// 0x9B or 0x9F; 0x01 at the end of a line, or first in a line that is the end marker itself).
struct UncarriableSpot
{
    size_t line = 0;
    size_t column = 0;
    char byte = 0;
};
std::optional<UncarriableSpot> FirstUncarriable(const std::vector<std::string>& lines);
// The line of FirstUncarriable; nothing when every line can go up.
std::optional<size_t> FirstUncarriableLine(const std::vector<std::string>& lines);
// "Line 2 holds characters that cannot be uploaded. The first is "›" (0x9B) in column 7.": the
// user's only way to find a character that looks like any other (a control byte is named by its
// code alone).
std::string UncarriableMessage(const UncarriableSpot& spot);

// A reply of the command program: kind, request name and body.
struct Reply
{
    std::string kind;
    std::string requestName;
    std::vector<std::string> body;
};
// 0x9F, the 16 header lines ("Scrivel.command" in line 0, the kind in line 1, "11" in line 2, the
// request name in line 15) and the body lines, all separated by 0x03, then 0x9B.
std::string BuildFramedReply(const Reply& reply);
// A framed reply read as lines (0x9B dropped): the 16 header lines are the first 16 fields, each
// taken whole up to its 0x03, so a line break inside one is part of it; the rest is the body, in
// which 0x03 and line breaks both end a line. Nothing when the reply has no line after the header.
std::optional<Reply> ParseReply(std::string_view frame);

} // namespace relay
