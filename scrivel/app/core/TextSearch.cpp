/*
 * Finds the first occurrence of what in text at or after from, optionally ignoring case and
 * optionally requiring whole words. It returns the index of the match, or -1 when there is none.
 */
#include "TextSearch.h"

#include <cctype>

namespace {

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool SameChar(char a, char b, bool matchCase)
{
    if (matchCase)
        return a == b;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

int FindInText(std::string_view text, std::string_view what, int from, SearchOptions options)
{
    // The size test comes before last is computed, so the subtraction below cannot wrap around. A
    // from beyond last simply skips the loop and gives -1.
    if (what.empty() || from < 0 || what.size() > text.size())
        return -1;
    const size_t last = text.size() - what.size();
    for (size_t pos = static_cast<size_t>(from); pos <= last; ++pos) {
        size_t i = 0;
        while (i < what.size() && SameChar(text[pos + i], what[i], options.matchCase))
            ++i;
        if (i != what.size())
            continue;
        // A match that touches a letter, digit or underscore on either side is skipped and the
        // scan moves one position on. This is how "print" inside "PRINTER" is passed over.
        if (options.wholeWord) {
            bool before = pos > 0 && IsWordChar(text[pos - 1]);
            bool after = pos + what.size() < text.size() && IsWordChar(text[pos + what.size()]);
            if (before || after)
                continue;
        }
        return static_cast<int>(pos);
    }
    return -1;
}
