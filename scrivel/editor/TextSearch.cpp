/*
 * Maps character positions in a text of lines to rows and columns and back, and finds a string in
 * such a text. LineIndex turns line lengths into the start position of each line, counting each
 * line break as one character. RowColOf binary-searches those starts, and PositionOf adds a
 * clamped column to one. FindText scans every start position in the clipped range, with optional
 * case folding and whole-word checks. The narrow overload converts both strings with Cp1252ToUtf16
 * and searches the results.
 */
#include "scrivel/editor/TextSearch.h"

#include "scrivel/editor/LocalTextFile.h"

#include <algorithm>

namespace scrivel {

LineIndex::LineIndex(const std::vector<int>& lineLengths) : lengths_(lineLengths)
{
    // Every clamp to LineCount() - 1 below relies on starts_ having at least one entry.
    if (lengths_.empty())
        lengths_.push_back(0); // an empty text still has one line
    int position = 0;
    for (int length : lengths_) {
        starts_.push_back(position);
        position += length + 1; // the line break counts as one
    }
    // The loop adds one break too many after the last line, so one is taken off here; lengths {3,
    // 0, 2} give starts {0, 4, 5} and a text length of 7.
    textLength_ = position - 1;
}

LineIndex LineIndex::FromLines(const std::vector<std::string>& lines)
{
    std::vector<int> lengths;
    lengths.reserve(lines.size());
    for (const std::string& line : lines)
        lengths.push_back(static_cast<int>(line.size()));
    return LineIndex(lengths);
}

int LineIndex::LineStart(int row) const
{
    return starts_[std::clamp(row, 0, LineCount() - 1)];
}

RowCol LineIndex::RowColOf(int position) const
{
    position = std::clamp(position, 0, textLength_);
    // upper_bound finds the first start beyond position, and the row is the one before it; with
    // starts {0, 4, 5}, position 4 lands on row 1, column 0, the empty line, and not on row 0.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    const int row = static_cast<int>(after - starts_.begin()) - 1;
    return {row, position - starts_[row]};
}

int LineIndex::PositionOf(int row, int col) const
{
    row = std::clamp(row, 0, LineCount() - 1);
    // A column may equal the line's length, which is the position of its line break.
    return starts_[row] + std::clamp(col, 0, lengths_[row]);
}

namespace {

char16_t FoldCase(char16_t ch)
{
    // The range stops at 0xFE because the capital of 0xFF does not lie 0x20 below it; that letter
    // is handled in the switch.
    if ((ch >= u'a' && ch <= u'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7))
        return static_cast<char16_t>(ch - 0x20);
    switch (ch) {
    case 0x0161:
        return 0x0160; // š
    case 0x0153:
        return 0x0152; // œ
    case 0x017E:
        return 0x017D; // ž
    case 0x00FF:
        return 0x0178; // ÿ
    default:
        return ch;
    }
}

bool IsWordChar(char16_t ch)
{
    if ((ch >= u'0' && ch <= u'9') || ch == u'_' || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'))
        return true;
    if (ch >= 0xC0 && ch <= 0xFF)
        return ch != 0xD7 && ch != 0xF7; // letters of Latin-1 apart from the two signs
    switch (ch) {
    case 0x0152:
    case 0x0153:
    case 0x0160:
    case 0x0161:
    case 0x0178:
    case 0x017D:
    case 0x017E:
    case 0x0192:
        return true;
    default:
        // Letters of other scripts count as word characters; the blanks, dashes, quotes and line and
        // paragraph separators of the general punctuation block do not.
        return ch > 0x024F && !(ch >= 0x2000 && ch <= 0x206F);
    }
}

} // namespace

int FindText(std::u16string_view text, std::u16string_view what, int start, int length, SearchTypes types)
{
    const int size = static_cast<int>(text.size());
    const int from = std::clamp(start, 0, size);
    // A negative length searches to the end of the text; start 5 and length 10 in 8 characters
    // give the range [5, 8).
    const int to = std::clamp(length < 0 ? size : from + std::min(length, size), from, size);
    const int needle = static_cast<int>(what.size());
    // An empty needle never matches, so it returns -1 rather than start.
    if (needle == 0 || needle > to - from)
        return -1;
    for (int pos = from; pos + needle <= to; ++pos) {
        bool same = true;
        for (int i = 0; i < needle && same; ++i) {
            const char16_t a = text[pos + i], b = what[i];
            same = types.matchCase ? a == b : FoldCase(a) == FoldCase(b);
        }
        if (!same)
            continue;
        // The neighbours are checked against the whole text, not the clipped range, so a word that
        // runs on past either end of the range does not count as a whole word.
        if (types.wholeWord && ((pos > 0 && IsWordChar(text[pos - 1])) ||
                                (pos + needle < size && IsWordChar(text[pos + needle]))))
            continue;
        return pos;
    }
    return -1;
}

int FindText(std::string_view text, std::string_view what, int start, int length, SearchTypes types)
{
    // The results and start are positions in the converted UTF-16 text.
    return FindText(Cp1252ToUtf16(text), Cp1252ToUtf16(what), start, length, types);
}

} // namespace scrivel
