#include "protocol/RelayProtocol.h"

#include "common/OmbryStringManip.h"
#include "common/TextLines.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace relay {

std::string NotConnectedResponse(std::string_view host)
{
    return "[201] ERROR: " + std::string(host) + " not connected.";
}

std::string Framed(const std::vector<std::string_view>& fields)
{
    std::string frame(1, kFrameStart);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            frame += kFrameField;
        frame += fields[i];
    }
    frame += kFrameEnd;
    return frame;
}

std::string UploadRequest(std::string_view item)
{
    return Framed({kSenderName, "11", item, "upload", item, "", ""});
}

std::string UploadHeader(const std::vector<std::string>& lines)
{
    size_t characters = 0;
    size_t formFeeds = 0;
    for (const std::string& line : lines) {
        characters += line.size();
        formFeeds += static_cast<size_t>(std::count(line.begin(), line.end(), '\f'));
    }
    return std::to_string(lines.size()) + " " + std::to_string(characters) + " " + std::to_string(formFeeds);
}

void AppendUploadLine(std::string& out, std::string_view line)
{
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

bool WaitsForNextBatch(size_t linesInBatch, size_t linesLeft)
{
    return linesInBatch % kBatchLines == 0 && linesLeft > kLastBatchSlack;
}

std::string TakeUploadBatch(std::deque<std::string>& lines)
{
    std::string batch;
    size_t count = 0;
    while (!lines.empty()) {
        AppendUploadLine(batch, lines.front());
        lines.pop_front();
        if (WaitsForNextBatch(++count, lines.size()))
            return batch; // the server's next 0x04 goes on
    }
    batch += kEndOfUpload;
    batch += "\r\n";
    return batch;
}

namespace {

// Lines of the upload (the header counted) that are out once the batch after linesSent is through.
size_t BatchEnd(size_t linesSent, size_t totalLines)
{
    size_t end = linesSent;
    while (end < totalLines) {
        ++end;
        if (WaitsForNextBatch(end - linesSent, totalLines - end))
            break;
    }
    return end;
}

} // namespace

UploadDecoder::UploadDecoder(size_t maxLines, size_t maxCharacters)
    : maxLines_(maxLines), maxCharacters_(maxCharacters)
{}

UploadDecoder::Step UploadDecoder::TakeLine(std::string_view line)
{
    if (!haveHeader_)
        return TakeHeader(line);
    if (line == kEndOfUpload)
        return TakeEnd();
    // A sender that does not wait for 0x04 would overrun a real command program's input.
    if (taken_ >= permitted_)
        return Step::Refused;
    // A piece ending in 0x01 continues on the next line.
    if (!line.empty() && line.back() == kPieceMark) {
        partial_.append(line.substr(0, line.size() - 1));
        return characters_ + partial_.size() > characterCount_ ? Step::Refused : Step::Continue;
    }
    // An unmarked piece ends the line; an empty one ends a line that filled its last piece.
    lines_.push_back(partial_ + std::string(line));
    partial_.clear();
    characters_ += lines_.back().size();
    // More than the header announced can only fail the check at the end: refuse it now rather
    // than keep whatever the sender goes on sending.
    if (lines_.size() > lineCount_ || characters_ > characterCount_)
        return Step::Refused;
    ++taken_;
    const size_t total = lineCount_ + 1;
    if (!WaitsForNextBatch(taken_ - batchStart_, total - taken_))
        return Step::Continue;
    batchStart_ = taken_;
    permittedOnceAsked_ = BatchEnd(taken_, total);
    return Step::AskNextBatch;
}

UploadDecoder::Step UploadDecoder::TakeHeader(std::string_view line)
{
    std::istringstream header{std::string(line)};
    long long lineCount = 0;
    long long characterCount = 0;
    if (!(header >> lineCount >> characterCount >> formFeedCount_) || lineCount < 0 || characterCount < 0 ||
        static_cast<unsigned long long>(lineCount) > maxLines_ ||
        static_cast<unsigned long long>(characterCount) > maxCharacters_)
        return Step::Refused;
    haveHeader_ = true;
    lineCount_ = static_cast<size_t>(lineCount);
    characterCount_ = static_cast<size_t>(characterCount);
    taken_ = 1;
    // A last batch takes the slack, so an item that short goes up in one.
    permitted_ = BatchEnd(0, lineCount_ + 1);
    return Step::Continue;
}

UploadDecoder::Step UploadDecoder::TakeEnd()
{
    if (!partial_.empty())
        lines_.push_back(std::move(partial_));
    size_t characters = 0;
    long long formFeeds = 0;
    for (const std::string& line : lines_) {
        characters += line.size();
        formFeeds += std::count(line.begin(), line.end(), '\f');
    }
    const bool matches =
        lines_.size() == lineCount_ && characters == characterCount_ && formFeeds == formFeedCount_;
    return matches ? Step::Accepted : Step::Refused;
}

void UploadDecoder::NextBatchAsked()
{
    permitted_ = std::max(permitted_, permittedOnceAsked_);
}

std::optional<UncarriableSpot> FirstUncarriable(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == kEndOfUpload)
            return UncarriableSpot{i + 1, 1, line.front()};
        if (const size_t at = line.find_first_of(std::string{kFrameField, kFrameStart, kFrameEnd});
            at != std::string::npos)
            return UncarriableSpot{i + 1, at + 1, line[at]};
        if (!line.empty() && line.back() == kPieceMark)
            return UncarriableSpot{i + 1, line.size(), kPieceMark};
    }
    return std::nullopt;
}

std::optional<size_t> FirstUncarriableLine(const std::vector<std::string>& lines)
{
    if (const std::optional<UncarriableSpot> spot = FirstUncarriable(lines))
        return spot->line;
    return std::nullopt;
}

std::string UncarriableMessage(const UncarriableSpot& spot)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(spot.byte);
    const std::string code = {'0', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
    // 0x9B and 0x9F are signs in the editor's code page ("›", "Ÿ"), shown as the user sees them.
    const std::string shown =
        byte >= 0x20 && byte != 0x7F ? "\"" + std::string(1, spot.byte) + "\" (" + code + ")" : code;
    return "Line " + std::to_string(spot.line) + " holds characters that cannot be uploaded. The first is " +
           shown + " in column " + std::to_string(spot.column) + ".";
}

std::string BuildFramedReply(const Reply& reply)
{
    std::vector<std::string_view> lines(kHeaderLines);
    lines[0] = kCheckLine;
    lines[1] = reply.kind;
    lines[2] = "11";
    lines[kHeaderLines - 1] = reply.requestName;
    lines.insert(lines.end(), reply.body.begin(), reply.body.end());
    return Framed(lines);
}

std::optional<Reply> ParseReply(std::string_view frame)
{
    const std::string text = StripChars(frame, std::string_view(&kFrameEnd, 1));
    // The header is the first 16 fields, each one line whatever it holds, so a line break inside
    // one (the request name, say) cannot shift the kind or the name; the body after them is lines.
    std::vector<std::string> header;
    size_t at = 0;
    while (header.size() < static_cast<size_t>(kHeaderLines)) {
        const size_t end = text.find(kFrameField, at);
        if (end == std::string::npos)
            return std::nullopt;
        header.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    Reply reply;
    reply.body =
        SplitLines(ReplaceAll(std::string_view(text).substr(at), std::string_view(&kFrameField, 1), "\r\n"));
    if (reply.body.empty())
        return std::nullopt; // all header
    reply.kind = header[1];
    reply.requestName = header[kHeaderLines - 1];
    return reply;
}

} // namespace relay
