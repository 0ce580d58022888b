/*
 * Byte-wise text helpers. Each returns a new string except Trim, which returns a view into its
 * argument. GetField and SetField locate a field with PastNthDelimiter and cut it with TextBefore
 * and TextAfter. EscapeFileName and UnescapeFileName are a pair: "%" is itself escaped, and "%00"
 * is reserved for the empty name.
 */
#include "common/OmbryStringManip.h"

#include <algorithm>
#include <cctype>

namespace {

// 0-based index just past the (count)th occurrence of delim, or npos when s holds fewer.
size_t PastNthDelimiter(std::string_view s, char delim, int32_t count)
{
    // Count 0 returns 0. For "a,b,c" with count 2 the result is 4, the start of "c".
    size_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        size_t found = s.find(delim, pos);
        if (found == std::string_view::npos)
            return std::string_view::npos;
        pos = found + 1;
    }
    return pos;
}

constexpr std::string_view kEmptyName = "%00";

} // namespace

std::string TextBefore(std::string_view s, std::string_view sub)
{
    if (sub.empty())
        return std::string(s);
    // find gives npos when sub is absent, and substr(0, npos) is all of s.
    return std::string(s.substr(0, s.find(sub)));
}

std::string TextAfter(std::string_view s, std::string_view sub)
{
    if (sub.empty())
        return {};
    size_t pos = s.find(sub);
    if (pos == std::string_view::npos)
        return {};
    return std::string(s.substr(pos + sub.size()));
}

std::string TextBetween(std::string_view s, std::string_view a, std::string_view b)
{
    // An absent a gives empty; an absent b gives everything after a.
    return TextBefore(TextAfter(s, a), b);
}

int CountOccurrences(std::string_view s, std::string_view sub)
{
    if (sub.empty())
        return 0;
    int count = 0;
    // The search resumes past each match, so "aaaa" holds "aa" twice, not three times.
    for (size_t pos = s.find(sub); pos != std::string_view::npos; pos = s.find(sub, pos + sub.size()))
        ++count;
    return count;
}

std::string StripChars(std::string_view s, std::string_view chars)
{
    std::string result;
    result.reserve(s.size());
    for (char c : s)
        if (chars.find(c) == std::string_view::npos)
            result += c;
    return result;
}

std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText)
{
    if (oldText.empty())
        return std::string(s);
    std::string result;
    result.reserve(s.size());
    size_t from = 0;
    // Inserted text is never rescanned: replacing "aa" by "a" in "aaaa" gives "aa".
    while (from < s.size()) {
        if (s.compare(from, oldText.size(), oldText) == 0) {
            result += newText;
            from += oldText.size();
        } else {
            result += s[from++];
        }
    }
    return result;
}

std::string GetField(std::string_view s, char delim, int32_t n)
{
    if (delim == '\0' || s.empty() || n < 1)
        return {};
    // Field n starts after n - 1 delimiters: in "a,b,c", n = 2 starts at 2 and gives "b"; n = 3
    // gives "c", and n = 4 gives empty.
    size_t start = PastNthDelimiter(s, delim, n - 1);
    if (start == std::string_view::npos)
        return {};
    return TextBefore(s.substr(start), std::string_view(&delim, 1));
}

std::string SetField(std::string_view s, char delim, int32_t n, std::string_view newValue)
{
    if (delim == '\0' || s.empty() || n < 1)
        return {};
    size_t start = PastNthDelimiter(s, delim, n - 1);
    if (start == std::string_view::npos)
        return {};
    // On the last field a delimiter is added: "a,b,c" with n = 3 and "X" gives "a,b,X,", while n =
    // 2 gives "a,X,c".
    std::string result(s.substr(0, start));
    result += newValue;
    result += delim;
    result += TextAfter(s.substr(start), std::string_view(&delim, 1));
    return result;
}

std::string EscapeFileName(std::string_view s)
{
    // "%" is escaped too so that every name survives the round trip through UnescapeFileName.
    static constexpr std::string_view kEscaped = "%\\/:*?\"<>|";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(s.size());
    // "", "." and ".." would name the program directory itself or its parent. The empty name
    // becomes "%00", which no other name escapes to and which UnescapeFileName turns back into "".
    if (s.empty())
        return std::string(kEmptyName);
    if (s == "." || s == "..")
        return s.size() == 1 ? "%2E" : "%2E%2E";
    for (char c : s) {
        if (kEscaped.find(c) != std::string_view::npos) {
            // The high and low nibbles become two upper-case hex digits, e.g. ":" (0x3A) becomes
            // "%3A".
            unsigned char u = static_cast<unsigned char>(c);
            result += '%';
            result += kHex[u >> 4];
            result += kHex[u & 0x0F];
        } else {
            result += c;
        }
    }
    return result;
}

std::string UnescapeFileName(std::string_view s)
{
    // Only the whole string "%00" means empty; inside a longer name "%00" decodes to nothing and
    // stays as written.
    if (s == kEmptyName)
        return {};
    std::string result;
    result.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c != '%') {
            result += c;
            ++i;
            continue;
        }
        // Up to two hexadecimal digits follow; with two characters after the "%" both must be digits.
        int value = -1;
        size_t digits = 0;
        // This counts the characters after the "%". A single trailing digit is decoded on its own,
        // so "%4" at the end gives byte 0x04.
        size_t following = s.size() - i - 1;
        if (following >= 2) {
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                value = hi * 16 + lo;
                digits = 2;
            }
        } else if (following == 1) {
            value = HexValue(s[i + 1]);
            digits = 1;
        }
        // Value 0, or digits that are not hex (as in "%4G"), leave the "%" as a literal and resume
        // at the next character.
        if (value >= 1 && value <= 255) {
            result += static_cast<char>(value);
            i += 1 + digits;
        } else {
            result += '%';
            ++i;
        }
    }
    return result;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameWithoutCase(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal also requires equal lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool HasControlBytes(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool LessWithoutCase(std::string_view a, std::string_view b)
{
    // The bytes are converted to unsigned char before tolower, as its contract requires; "a" sorts
    // before "B".
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

std::string_view Trim(std::string_view s)
{
    // Bytes 0x80 and above count as text because they compare as unsigned.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
