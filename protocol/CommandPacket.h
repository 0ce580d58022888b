// The Command packet the editor writes for the connection program to relay, as the command program
// reads it, and the request names that address its answer.
#pragma once

#include "protocol/RelayProtocol.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

// The bytes no packet field can carry: the frame bytes and the line ends.
inline constexpr char kPacketUnsafeBytes[] = {kFrameField, kFrameStart, kFrameEnd, '\r', '\n', '\0'};

// 0x9F sender 0x03 "11" 0x03 logic 0x03 verb 0x03 arg1 0x03 arg2 0x9B, no line end.
std::string BuildCommandPacket(std::string_view sender, std::string_view logic, std::string_view verb,
                               std::string_view arg1, std::string_view arg2);

// True when the text can travel inside a packet field: none of kPacketUnsafeBytes.
bool IsPacketSafe(std::string_view field);

// A Command packet split into its fields (0x9F and 0x9B removed); empty when it is not framed.
std::vector<std::string> SplitPacket(std::string_view packet);

// The upload's transfer file when packet is a "copy" into the editor's working file (field 4
// "copy", field 5 "brackleeditordata <file> (o"); empty otherwise. Not checked for safety.
std::optional<std::string> UploadItemOf(std::string_view packet);

// The local time a request name is stamped with.
struct LocalDateTime
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// "ddmmyyyyhhnnsszzz" followed by the decimal number.
std::string FormatRequestName(const LocalDateTime& when, int number);

} // namespace relay
