/*
 * Builds and reads the framed command packets of the relay protocol and names the requests they
 * carry. SplitPacket and UploadItemOf read a packet back; UploadItemOf picks the transfer file out
 * of a copy into the working file.
 */
#include "protocol/CommandPacket.h"

#include "common/OmbryStringManip.h"

#include <cstdio>

namespace relay {

std::string BuildCommandPacket(std::string_view sender, std::string_view logic, std::string_view verb,
                               std::string_view arg1, std::string_view arg2)
{
    return Framed({sender, "11", logic, verb, arg1, arg2});
}

bool IsPacketSafe(std::string_view field)
{
    // A frame byte, CR or LF anywhere in the field makes it unsafe.
    return field.find_first_of(kPacketUnsafeBytes) == std::string_view::npos;
}

std::vector<std::string> SplitPacket(std::string_view packet)
{
    const size_t start = packet.find(kFrameStart);
    if (start == std::string_view::npos)
        return {};
    // Only the first 0x9B after the first 0x9F ends the frame, and bytes outside it are ignored.
    // Empty fields are kept, so 0x9F a 0x03 0x03 b 0x9B gives "a", "" and "b".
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

std::optional<std::string> UploadItemOf(std::string_view packet)
{
    const std::string field5 = GetField(packet, kFrameField, 5);
    if (!SameWithoutCase(GetField(packet, kFrameField, 4), "copy") ||
        !SameWithoutCase(std::string_view(field5).substr(0, std::string_view(kWorkingFile).size()),
                         kWorkingFile))
        return std::nullopt;
    return TextBetween(field5, " ", " (o");
}

std::string FormatRequestName(const LocalDateTime& when, int number)
{
    char text[64];
    // Each date and time field is zero-padded to its width; the number is not, so its digits
    // simply follow.
    std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d%03d%d", when.Day, when.Month, when.Year,
                  when.Hour, when.Minute, when.Second, when.Millisecond, number);
    return text;
}

} // namespace relay
