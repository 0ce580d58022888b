// Positions in a text of lines (each line break counts as one character) and find.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

// Row and column of a character position, both 0-based.
struct RowCol
{
    int row = 0;
    int col = 0;
    friend bool operator==(const RowCol&, const RowCol&) = default;
};

// Start positions of lines, built from their lengths.
class LineIndex
{
public:
    explicit LineIndex(const std::vector<int>& lineLengths);
    static LineIndex FromLines(const std::vector<std::string>& lines);

    int LineCount() const { return static_cast<int>(starts_.size()); }
    // Position of the first character of row; the row is clamped to the text.
    int LineStart(int row) const;
    // The row holding position and the column within it; positions are clamped to the text.
    RowCol RowColOf(int position) const;
    // The position of column in row, both clamped to the text.
    int PositionOf(int row, int col) const;
    int TextLength() const { return textLength_; }

private:
    std::vector<int> starts_;
    std::vector<int> lengths_;
    int textLength_ = 0;
};

struct SearchTypes
{
    bool matchCase = false;
    bool wholeWord = false;
};

// First match of what in text[start, start + length) (clipped to the text), or -1.
// Letters compare without regard to case unless matchCase (ASCII and the Windows-1252 letters);
// a whole word has no letter, digit or "_" right before or after it.
int FindText(std::u16string_view text, std::u16string_view what, int start, int length, SearchTypes types);
int FindText(std::string_view text, std::string_view what, int start, int length, SearchTypes types);

} // namespace scrivel
