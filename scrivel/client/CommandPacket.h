// Request names and the Command packet that the editor writes for the connection program.
#pragma once

#include "ClientEnvironment.h"

#include <string>
#include <string_view>

inline constexpr char kPacketStart = '\x9F';
inline constexpr char kFieldSeparator = '\x03';
inline constexpr char kPacketEnd = '\x9B';

// 0x9F sender 0x03 "11" 0x03 logic 0x03 verb 0x03 arg1 0x03 arg2 0x9B, no line end.
std::string BuildCommandPacket(std::string_view sender, std::string_view logic, std::string_view verb,
                               std::string_view arg1, std::string_view arg2);

// True when the text can travel inside a packet field: no 0x03, 0x9F, 0x9B, CR or LF.
bool IsPacketSafe(std::string_view field);

// "ddmmyyyyhhnnsszzz" followed by the decimal number.
std::string FormatRequestName(const LocalDateTime& when, int number);

// The program-wide request counter: returns the current value (1 at start) and advances it,
// going back to 1 after 99999.
int TakeRequestCounter();

// A fresh request name: the time stamp and a random number below 10000 plus the counter.
std::string MakeRequestName(ClientEnvironment& environment);
