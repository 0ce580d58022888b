// Text helpers on 8-bit text: one byte a character, positions 1-based, no errors reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text before the first occurrence of sub; s whole when sub does not occur or is empty.
std::string TextBefore(std::string_view s, std::string_view sub);
// The text after the first occurrence of sub; empty when sub does not occur or is empty.
std::string TextAfter(std::string_view s, std::string_view sub);
// TextBefore(TextAfter(s, a), b).
std::string TextBetween(std::string_view s, std::string_view a, std::string_view b);
// Non-overlapping occurrences of sub, counted left to right; 0 for an empty sub.
int CountOccurrences(std::string_view s, std::string_view sub);
// s without every character that occurs in chars.
std::string StripChars(std::string_view s, std::string_view chars);
// Every occurrence of oldText replaced by newText in one pass; s unchanged when oldText is empty.
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
// Field n (1-based) of s split at delim; empty when delim is 0, s is empty, n < 1 or s has too few fields.
std::string GetField(std::string_view s, char delim, int32_t n);
// s with field n replaced by newValue, which is always followed by delim; empty under the same
// conditions as GetField.
std::string SetField(std::string_view s, char delim, int32_t n, std::string_view newValue);
// A name that is safe as a file or directory name: the nine characters a Windows file name cannot
// hold, and "%" itself, written as "%" and two hex digits; "", "." and ".." have their dots escaped.
std::string EscapeFileName(std::string_view s);
// "%" and two hex digits turned back into the character; the inverse of EscapeFileName.
std::string UnescapeFileName(std::string_view s);

// s with its letters made small by std::tolower, byte by byte.
std::string Lower(std::string_view s);
// Equal when made small (names, verbs and keys compare without case, as on D3 and Windows).
bool SameWithoutCase(std::string_view a, std::string_view b);
// a sorts before b when both are made small.
bool LessWithoutCase(std::string_view a, std::string_view b);
// s without blanks and control characters (bytes up to ' ') at either end; a view into s.
std::string_view Trim(std::string_view s);
// True when s holds a control byte (below 32), as a name a listing leaves out does.
bool HasControlBytes(std::string_view s);
// The value of a hex digit (0-9, A-F, a-f); -1 for any other character.
int HexValue(char c);
