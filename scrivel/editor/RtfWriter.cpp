/*
 * Turns coloured lines into an RTF document. WriteRtf first gathers the distinct colours of all
 * runs for the colour table. It then writes the font table, the colour table and the font size,
 * emits each non-empty run as its own group with colour and style switches, and separates lines
 * with \par. AppendEscaped writes each UTF-16 text: printable ASCII stays literal, other
 * characters become code-page 1252 byte escapes or Unicode escapes.
 */
#include "scrivel/editor/RtfWriter.h"

#include "common/Cp1252.h"
#include "scrivel/editor/LocalTextFile.h"

#include <algorithm>
#include <cstdio>

namespace scrivel {

namespace {

void AppendEscaped(std::string& out, std::u16string_view text)
{
    // Starting as if after a blank escapes a text's leading blank. In "a  b", only the second
    // blank becomes \'20.
    char16_t previous = u' '; // a run starts as if after a blank
    for (char16_t ch : text) {
        const bool runOfBlanks = ch == u' ' && previous == u' ';
        previous = ch;
        if (runOfBlanks) {
            // Readers may fold repeated literal blanks into one; an escaped blank always stays.
            out += "\\'20";
        } else if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == u'\t') {
            out += "\\tab ";
        } else if (ch >= 0x20 && ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (const std::optional<unsigned char> byte = cp1252::FromUnicode(ch); byte && *byte >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", *byte);
            out += hex;
        } else {
            // Control characters and characters outside the code page: Unicode with "?" as fallback.
            out += "\\u" + std::to_string(static_cast<int16_t>(ch)) + '?';
        }
    }
}

} // namespace

std::string WriteRtf(const std::vector<RtfLine>& lines, const RtfFont& font)
{
    // Colour table: entry 0 is "auto" (the reader's default colour), then each colour used.
    std::vector<TColor> colours;
    for (const RtfLine& line : lines)
        for (const RtfRun& run : line)
            if (run.colour != clDefault &&
                std::find(colours.begin(), colours.end(), run.colour) == colours.end())
                colours.push_back(run.colour);

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 ";
    AppendEscaped(out, Cp1252ToUtf16(font.name));
    // "\colortbl ;" opens with an empty entry, which becomes index 0, the reader's automatic
    // colour.
    out += ";}}\n{\\colortbl ;";
    for (TColor colour : colours)
        out += "\\red" + std::to_string(colour & 0xFF) + "\\green" + std::to_string((colour >> 8) & 0xFF) +
               "\\blue" + std::to_string((colour >> 16) & 0xFF) + ";";
    // \fs counts half-points. A pointSize below 1 is written as 1 point, \fs2.
    out += "}\n\\pard\\plain\\f0\\fs" + std::to_string(std::max(font.pointSize, 1) * 2) + " ";

    for (std::size_t row = 0; row < lines.size(); ++row) {
        for (const RtfRun& run : lines[row]) {
            if (run.text.empty())
                continue;
            // Indices follow the order of first use. For example, with colours {clRed, clBlue},
            // runs in clBlue get \cf2.
            const auto colourIndex =
                run.colour == clDefault
                    ? 0
                    : 1 + (std::find(colours.begin(), colours.end(), run.colour) - colours.begin());
            out += "{\\cf" + std::to_string(colourIndex);
            out += run.bold ? "\\b" : "";
            out += run.italic ? "\\i" : "";
            out += run.underline ? "\\ul" : "";
            out += ' ';
            AppendEscaped(out, run.text);
            out += '}';
        }
        // \par goes only between lines, never after the last one.
        if (row + 1 < lines.size())
            out += "\\par\n";
    }
    out += "}\n";
    return out;
}

} // namespace scrivel
