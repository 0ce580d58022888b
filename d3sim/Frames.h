// Framed replies of the command program and the files the connection program makes from them.
#pragma once

#include "RelayProtocol.h"

#include <string>
#include <string_view>
#include <vector>

namespace d3sim {

using relay::kFrameEnd;
using relay::kFrameField;
using relay::kFrameStart;

inline constexpr char kKindItem[] = "6.9";    // item text for a transfer file
inline constexpr char kKindStarted[] = "6.8"; // no response wanted
inline constexpr char kKindText[] = "6.1";    // an ordinary response

struct Reply
{
    std::string Kind;
    std::string RequestName;
    std::vector<std::string> Body;
};

// 0x9F, the 16 header lines (kind in line 1, request name in line 15) and the body lines, all
// separated by 0x03, then 0x9B.
std::string BuildFramedReply(const Reply& reply);

// A Command packet split into its fields (0x9F and 0x9B removed); empty when it is not framed.
std::vector<std::string> SplitPacket(std::string_view packet);

// Lines of a text file: CR LF, CR or LF end a line; a final line end adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// True when name is a plain file name that stays inside the directory it is joined to.
bool IsBareFileName(std::string_view name);
// A bare file name of printable characters only: fit to name a request, whose answer is addressed
// by it (a line break in it would address another request's answer).
bool IsPrintableFileName(std::string_view name);

// Handles one framed reply (0x9F ... 0x9B) as the connection program does: a "6.9" reply writes
// its transfer file and the response "[805] 1 item copied", a "6.8" reply writes nothing, any other
// kind writes its body as the response file (name + ".____", moved to ".resp"). Replies of 16
// lines or fewer, and names that would leave the directory, write nothing. Returns the request
// name when a response file was written, else empty.
std::string WriteServiceReply(const std::string& commandDirectory, std::string_view frame);

// Lines, each followed by CR LF, as name + ".resp" (through ".____"); an existing ".resp" is not
// replaced.
using relay::WriteResponseFile;

} // namespace d3sim
