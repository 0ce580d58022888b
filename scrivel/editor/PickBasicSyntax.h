// Pick BASIC lexical rules shared by the colouriser and the formatter: the keyword list, the
// delimiter set, integer and comment tests, and the colouring of one line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scrivel {

// Colours as $00BBGGRR values (red in the low byte); clDefault means "the control's own text colour".
using TColor = uint32_t;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;

// What a character of a line is coloured as.
enum class StyleKind : uint8_t
{
    Text,       // textColour, normal
    KeyWord,    // clDefault, bold
    Quoted,     // QuotedtextColour, normal
    Label,      // LabelColour, normal
    Comment,    // CommentColour, italic
    LineNumber, // LineNumberColour, normal
};

// The 347 words shown bold, in sorted order.
const std::vector<std::string>& DefaultKeyWords();

// A sorted word list looked up without regard to case.
class KeyWordList
{
public:
    KeyWordList(); // the default words
    explicit KeyWordList(std::vector<std::string> words);

    bool Contains(std::string_view token) const;
    const std::vector<std::string>& Words() const { return words_; }

private:
    std::vector<std::string> words_; // upper-cased, sorted, unique
    // For each upper-cased first character, the range of words_ that begin with it.
    std::array<std::pair<std::size_t, std::size_t>, 256> byFirstChar_{};
};

// The 24 characters that end a token.
bool IsDelimiter(char ch);
// An optional sign and decimal digits, or a hex number with a leading "$", "X" or "0X".
bool ReadsAsInteger(std::string_view text);
// A statement label made of a number: reads as an integer and holds no "X", so that variables
// such as X1 or XA are not taken for hex numbers.
bool IsNumericLabel(std::string_view token);
std::string UpperCase(std::string_view text);
// The trimmed text begins with "!" or "*".
bool IsCommentStart(std::string_view line);

// One style per character of the line, as the editor colours it.
std::vector<StyleKind> ColourLineStyles(std::string_view line, const KeyWordList& keyWords);

// Consecutive characters of one style.
struct StyleRun
{
    int start = 0;
    int length = 0;
    StyleKind kind = StyleKind::Text;
    friend bool operator==(const StyleRun&, const StyleRun&) = default;
};
std::vector<StyleRun> ToRuns(const std::vector<StyleKind>& styles);

} // namespace scrivel
