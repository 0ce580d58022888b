// The relay's protocol with the server-side command program, spelled once for the connection
// program, the editor's client and the D3 stand-in: frame and upload bytes, reply kinds, framing
// and reading a reply, and the upload stream's encoding. The command packet is in CommandPacket.h,
// the files made in the command directory in ReplyFiles.h.
#pragma once

#include <cstddef>
#include <deque>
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
// The upload goes in batches of 50 lines (the header counted), the sender waiting for the server's
// 0x04 after each; when no more than the slack would be left after a batch, those lines go with
// it, so the last batch may carry up to 60.
inline constexpr size_t kBatchLines = 50;
inline constexpr size_t kLastBatchSlack = 10;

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
// True when the sender, with linesInBatch lines of this batch out (the header counts in the
// first) and linesLeft still to go, waits for the server's next 0x04: after a full batch, unless
// no more than the slack is left.
bool WaitsForNextBatch(size_t linesInBatch, size_t linesLeft);
// Takes the next batch off the front of lines (the header line first, then the item's lines) and
// returns it as it goes on the wire; the end marker follows the batch that takes the last line.
std::string TakeUploadBatch(std::deque<std::string>& lines);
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

// The command program's reading of an upload stream, one line at a time (its CR LF taken off):
// the header, the item's lines in their pieces, the end marker. The counts are checked as the
// lines come, and so is the pacing: the lines of a batch may come only once its 0x04 has gone out.
class UploadDecoder
{
public:
    enum class Step
    {
        Continue,     // taken; more is to come
        AskNextBatch, // a full batch is in: send 0x04, and call NextBatchAsked once it has gone out
        Accepted,     // the end marker, and every count matched: Lines() holds the item
        Refused,      // send 0x05 and read commands again: a count, the size or the pacing was wrong
    };

    // The largest upload a header may announce.
    UploadDecoder(size_t maxLines, size_t maxCharacters);

    Step TakeLine(std::string_view line);
    // The 0x04 asked for has gone out: the sender may now send that batch.
    void NextBatchAsked();
    // The header has been read: the item's lines are coming.
    bool HaveHeader() const { return haveHeader_; }
    std::vector<std::string>& Lines() { return lines_; }

private:
    Step TakeHeader(std::string_view line);
    Step TakeEnd();

    size_t maxLines_;
    size_t maxCharacters_;
    bool haveHeader_ = false;
    size_t lineCount_ = 0;
    size_t characterCount_ = 0;
    long long formFeedCount_ = 0;
    std::vector<std::string> lines_;
    size_t characters_ = 0; // of the lines taken so far
    std::string partial_;   // the pieces of a line not yet ended
    size_t taken_ = 0;      // lines taken, the header included, as the sender counts them
    size_t batchStart_ = 0; // taken_ when the batch now coming began
    // Lines (the header included) the sender may have sent so far: the first batch, then one more
    // batch for each 0x04 once it has gone out. A line beyond it came before it was asked for.
    size_t permitted_ = kBatchLines;
    size_t permittedOnceAsked_ = 0;
};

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
