/*
 * Assembles Command packets from the framing bytes and formats time-stamped request names;
 * MakeRequestName takes time and a random number from the given environment and adds the shared
 * counter.
 */
#include "CommandPacket.h"

#include <cstdio>

std::string BuildCommandPacket(std::string_view sender, std::string_view logic, std::string_view verb,
                               std::string_view arg1, std::string_view arg2)
{
    std::string packet(1, kPacketStart);
    // Every field before arg2 is followed by a separator, so arg2 runs straight into the end byte.
    for (std::string_view field : {sender, std::string_view("11"), logic, verb, arg1}) {
        packet += field;
        packet += kFieldSeparator;
    }
    packet += arg2;
    packet += kPacketEnd;
    return packet;
}

bool IsPacketSafe(std::string_view field)
{
    return field.find_first_of(std::string_view("\x03\x9F\x9B\r\n", 5)) == std::string_view::npos;
}

std::string FormatRequestName(const LocalDateTime& when, int number)
{
    char text[64];
    // The time stamp is always 17 digits (2+2+4+2+2+2+3); the number follows unpadded, so name
    // length varies.
    std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d%03d%d", when.Day, when.Month, when.Year,
                  when.Hour, when.Minute, when.Second, when.Millisecond, number);
    return text;
}

int TakeRequestCounter()
{
    // One counter for the whole program.
    static int requestCounter = 1;
    const int current = requestCounter;
    // The call that returns 99999 resets the next value to 1.
    if (++requestCounter > 99999)
        requestCounter = 1;
    return current;
}

std::string MakeRequestName(ClientEnvironment& environment)
{
    const LocalDateTime now = environment.Now();
    const int random = environment.Random(10000);
    return FormatRequestName(now, random + TakeRequestCounter());
}
