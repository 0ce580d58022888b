// Answers to the "ENTER PIN>>" challenge that guards some D3 ports.
#pragma once

#include <string>
#include <string_view>

// What the server shows after the challenge.
inline constexpr char kQuorlPrompt[] = "ENTER PIN>>";

// Version 1: the digit sum of an "HH:MM:SS" time stamp divided by 3, rounded down; -1 when the
// challenge is not six digits in three groups separated by two ":".
int QuorlV1Answer(std::string_view challenge);

// Version 2: the MD5 digest of the challenge followed by the phrase, as 32 upper-case hex digits;
// empty when the challenge without blanks and "_" has 7 characters or fewer.
std::string QuorlV2Answer(std::string_view challenge, std::string_view phrase);
