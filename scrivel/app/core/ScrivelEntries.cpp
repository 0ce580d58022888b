/*
 * Parses the texts typed into the go-to-line and format boxes. ReadGotoEntry trims blanks from
 * both ends, takes a leading signed integer through LeadingInteger and notes whether that integer
 * used up the whole trimmed text. ReadFormatEntry builds on it and accepts only whole numbers from
 * 0 to 15.
 */
#include "scrivel/app/core/ScrivelEntries.h"

#include <climits>

namespace {

// Optional sign and decimal digits from the start of text; how many characters were used (0 for none).
size_t LeadingInteger(std::string_view text, long long& value)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t digitsStart = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The value stops growing once it reaches INT_MAX, so a long run of digits cannot
        // overflow. The last step may overshoot, to at most about ten times INT_MAX, which still
        // fits in long long, and the clamp below brings it back.
        if (value < INT_MAX) // saturate: huge entries are out of range anyway
            value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // A sign with no digits after it, such as "+" or "-x", reports nothing used and a value of 0.
    if (pos == digitsStart) {
        value = 0;
        return 0;
    }
    if (value > INT_MAX)
        value = INT_MAX;
    // The value is clamped before it is negated, so the result is at least -INT_MAX and always
    // fits in the int that ReadGotoEntry casts it to.
    if (negative)
        value = -value;
    return pos;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

GotoEntry ReadGotoEntry(std::string_view text)
{
    text = TrimBlanks(text);
    long long value = 0;
    size_t used = LeadingInteger(text, value);
    // For "12abc" the number is 12 but it is not whole. An empty or all-blank entry gives 0 and is
    // not whole, because nothing was used.
    return {static_cast<int>(value), used > 0 && used == text.size()};
}

std::optional<int> ReadFormatEntry(std::string_view text)
{
    GotoEntry entry = ReadGotoEntry(text);
    // wholeNumber is checked first, so "5x" is refused even though its leading 5 is in range.
    if (!entry.wholeNumber || entry.number < 0 || entry.number > 15)
        return std::nullopt;
    return entry.number;
}
