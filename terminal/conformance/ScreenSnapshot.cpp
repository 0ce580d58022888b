/*
 * Builds two comparable pictures of a 24-row screen, one from our terminal buffer and one from a
 * fresh libvterm fed the same bytes, and reports where they differ. Both are stored row by row,
 * each row as one 1-based run of CellSnapshot, so At finds a cell the same way on both sides.
 * Colours on both sides become indices 0-7, with -1 for any other colour, so only the eight basic
 * colours can match. Printable turns a byte stream into readable text for failure messages.
 */
#include "terminal/conformance/ScreenSnapshot.h"

#include "terminal/IpTermBuffer.h"

#include <vterm.h>

#include <cstdio>
#include <memory>

namespace {

// Needs an exact match. The answer is the colour's place in the table, or fallback when the colour
// is none of the eight.
int BasicIndex(TIpColor color, int fallback)
{
    constexpr TIpColor kBasic[8] = {0x000000, 0x000080, 0x008000, 0x008080,
                                    0x800000, 0x800080, 0x808000, 0xC0C0C0};
    for (int i = 0; i < 8; ++i)
        if (kBasic[i] == color)
            return i;
    return fallback;
}

// Default colours take the caller's index (7 for the foreground, 0 for the background), which
// matches CellSnapshot's defaults. Indexed colours pass their index through unchanged. Any other
// colour gives -1.
int VtermIndex(const VTermColor& color, int defaultIndex)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color))
        return defaultIndex;
    if (VTERM_COLOR_IS_INDEXED(&color))
        return color.indexed.idx;
    return -1;
}

} // namespace

std::string ScreenSnapshot::RowText(int row) const
{
    std::string text;
    for (int col = 1; col <= cols; ++col)
        text.push_back(At(row, col).ch);
    return text;
}

std::string ScreenSnapshot::Differences(const ScreenSnapshot& ours, const ScreenSnapshot& theirs,
                                        bool blankAttributes)
{
    std::string out;
    // Sizes must match before any cell is compared, since At places cells by cols and the two
    // vectors would not line up.
    if (ours.rows != theirs.rows || ours.cols != theirs.cols)
        return "size ours " + std::to_string(ours.rows) + "x" + std::to_string(ours.cols) + " libvterm " +
               std::to_string(theirs.rows) + "x" + std::to_string(theirs.cols) + "\n";
    if (ours.cursorRow != theirs.cursorRow || ours.cursorCol != theirs.cursorCol)
        out += "cursor ours " + std::to_string(ours.cursorRow) + "," + std::to_string(ours.cursorCol) +
               " libvterm " + std::to_string(theirs.cursorRow) + "," + std::to_string(theirs.cursorCol) +
               "\n";
    int shown = 0;
    // At most three rows are reported. The break below stops at the first differing cell in each
    // row.
    for (int row = 1; row <= ours.rows && shown < 3; ++row) {
        for (int col = 1; col <= ours.cols; ++col) {
            const CellSnapshot &a = ours.At(row, col), &b = theirs.At(row, col);
            // With blankAttributes off, two spaces count as equal whatever their attributes.
            // Random streams need this because cells brought in by inserts and deletes take their
            // attributes differently on each side.
            if (a == b || (!blankAttributes && a.ch == ' ' && b.ch == ' '))
                continue;
            char detail[160];
            std::snprintf(detail, sizeof detail,
                          "row %d col %d: ours '%c' b%d u%d k%d r%d fg%d bg%d, libvterm '%c' b%d u%d k%d r%d "
                          "fg%d bg%d\n",
                          row, col, a.ch, a.bold, a.underline, a.blink, a.reverse, a.fore, a.back, b.ch,
                          b.bold, b.underline, b.blink, b.reverse, b.fore, b.back);
            out += detail;
            out += "  ours     [" + ours.RowText(row) + "]\n  libvterm [" + theirs.RowText(row) + "]\n";
            ++shown;
            break;
        }
    }
    return out;
}

ScreenSnapshot SnapshotOf(const TIpTerminalBuffer& buffer)
{
    ScreenSnapshot shot;
    shot.rows = buffer.RowCount();
    shot.cols = buffer.ColCount();
    for (int row = 1; row <= shot.rows; ++row) {
        const uint8_t* chars = buffer.GetLineCharPtr(row);
        const uint8_t* attrs = buffer.GetLineAttrPtr(row);
        const TIpColor* fore = buffer.GetLineForeColorPtr(row);
        const TIpColor* back = buffer.GetLineBackColorPtr(row);
        // Columns past own are pushed as default cells (a space, fore 7, back 0), so every row
        // still holds cols cells.
        int own = buffer.LineColCount(row); // a double-width row shows only its own columns
        for (int col = 0; col < shot.cols; ++col) {
            CellSnapshot cell;
            if (col >= own) {
                shot.cells.push_back(cell);
                continue;
            }
            cell.ch = static_cast<char>(chars[col]);
            cell.bold = attrs[col] & kIpAttrBold;
            cell.underline = attrs[col] & kIpAttrUnderline;
            cell.blink = attrs[col] & kIpAttrBlink;
            cell.reverse = attrs[col] & kIpAttrReverse;
            // A colour outside the eight gives -1, which never equals libvterm's defaults of 7 and
            // 0. The buffer's default colours therefore compare equal only when they are stored as
            // one of the table's values.
            cell.fore = BasicIndex(fore[col], -1);
            cell.back = BasicIndex(back[col], -1);
            shot.cells.push_back(cell);
        }
    }
    shot.cursorRow = buffer.CursorScreenRow();
    shot.cursorCol = buffer.CursorCol();
    return shot;
}

ScreenSnapshot LibvtermSnapshot(const std::string& bytes)
{
    std::unique_ptr<VTerm, decltype(&vterm_free)> vt(vterm_new(24, 80), &vterm_free);
    // UTF-8 is off, so bytes 0x80-0xFF arrive as single 8-bit bytes.
    vterm_set_utf8(vt.get(), 0);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt.get(), bytes.data(), bytes.size());

    ScreenSnapshot shot;
    shot.rows = 24;
    shot.cols = 80;
    // libvterm counts rows and columns from 0. Cells are pushed in the same row-major order that
    // At expects.
    for (int row = 0; row < shot.rows; ++row) {
        for (int col = 0; col < shot.cols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            CellSnapshot out;
            uint32_t ch = cell.chars[0];
            // An empty cell (chars[0] is 0) shows as a space, and any non-ASCII character becomes
            // '?'.
            out.ch = ch == 0 ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '?');
            out.bold = cell.attrs.bold;
            out.underline = cell.attrs.underline != 0;
            out.blink = cell.attrs.blink;
            out.reverse = cell.attrs.reverse;
            out.fore = VtermIndex(cell.fg, 7);
            out.back = VtermIndex(cell.bg, 0);
            shot.cells.push_back(out);
        }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &cursor);
    // Changes libvterm's 0-based cursor to the snapshot's 1-based one.
    shot.cursorRow = cursor.row + 1;
    shot.cursorCol = cursor.col + 1;
    return shot;
}

std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}
