/*
 * Converts cell bytes to Unicode characters and draws terminal fills, lines and text runs with a
 * QPainter. TIpTerminalGlyphs keeps a font letter-spaced to the cell advance, plus a cache of each
 * byte's glyph index and advance in that font, found by laying the character out twice. Place
 * turns a run of cached glyphs into a QGlyphRun without text layout. TIpQtCanvas clips every fill,
 * line and run to its clip rectangle and paints the background. It then takes the glyph-run path
 * when it can, and otherwise falls back to drawText, either whole or one character at a time under
 * a clip and scale. Spaced must be called before Place, because the glyph cache belongs to the
 * current spacing, and each painted area is added to drawn_.
 */
#include "terminal/widget/IpQtCanvas.h"

#include "common/Cp1252.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

// Code page 437 from 0x80: accented letters, box drawing, Greek and mathematical signs.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Code page 437 below 0x20: the pictograms the PC shows for control codes.
constexpr char16_t kCp437Low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// The monospace font has these at one width; others may come from a fallback font.
bool OneWidth(QChar ch)
{
    // A character counts as one width when it is below U+2190 or in U+2500 to U+259F; for example
    // U+2550 passes and U+2665 does not, so the second is drawn in its own cell.
    return ch.unicode() < 0x2190 || (ch.unicode() >= 0x2500 && ch.unicode() < 0x25A0);
}

} // namespace

QChar Cp437ToUnicode(uint8_t byte)
{
    // Bytes below 0x20 use kCp437Low, 0x7F has its own character, and 0x80 and above index
    // kCp437High from byte - 0x80 (0x80 gives index 0); 0x20 to 0x7E map to themselves.
    if (byte < 0x20)
        return QChar(kCp437Low[byte]);
    if (byte == 0x7F)
        return QChar(0x2302);
    if (byte >= 0x80)
        return QChar(kCp437High[byte - 0x80]);
    return QChar(byte);
}

QChar Cp1252ToUnicode(uint8_t byte)
{
    return QChar(cp1252::ToUnicode(byte));
}

bool UnicodeToCp1252(QChar ch, uint8_t& byte)
{
    const std::optional<unsigned char> found = cp1252::FromUnicode(ch.unicode());
    // byte is left unchanged when the character has no Windows-1252 byte.
    if (found)
        byte = *found;
    return found.has_value();
}

void TIpTerminalGlyphs::SetFont(const QFont& font)
{
    // spacedFor_ >= 0 means Spaced has run since the last font change, so the same font keeps its
    // spaced font and glyph cache; resetting it to -1 makes the next Spaced call rebuild both.
    if (spacedFor_ >= 0 && font == font_)
        return;
    font_ = font;
    // The advance of 'M' is taken as the font's own cell width; Spaced adds the difference as
    // letter spacing, e.g. 9.5 against a 10-pixel cell gives 0.5.
    fontAdvance_ = QFontMetricsF(font_).horizontalAdvance(QLatin1Char('M'));
    spacedFor_ = -1;
}

const QFont& TIpTerminalGlyphs::Spaced(qreal advance)
{
    if (advance != spacedFor_) {
        spacedFor_ = advance;
        spaced_ = font_;
        spaced_.setLetterSpacing(QFont::AbsoluteSpacing, advance - fontAdvance_);
        // raw_ is what GlyphOf compares layout runs against to reject fallback-font glyphs; all
        // 512 cache entries go back to Unknown because their indexes and advances belong to the
        // old spacing.
        raw_ = QRawFont::fromFont(spaced_);
        glyphs_.fill({});
    }
    return spaced_;
}

const TIpTerminalGlyphs::Glyph& TIpTerminalGlyphs::GlyphOf(uint8_t byte, bool oem)
{
    // Entries 0 to 255 hold code page 437 and 256 to 511 hold Windows-1252, so non-OEM byte 0x41
    // uses entry 321.
    Glyph& glyph = glyphs_[(oem ? 0 : 256) + byte];
    if (glyph.kind != Glyph::Unknown)
        return glyph;
    // Marking the entry Other first caches every early failure, so each byte is laid out at most
    // once per spacing; only full success overwrites it with Own.
    glyph.kind = Glyph::Other;
    const QChar ch = oem ? Cp437ToUnicode(byte) : Cp1252ToUnicode(byte);
    if (!OneWidth(ch))
        return glyph;
    // Laid out twice in a row, the character shows its glyph and how far the layout advances after it.
    QTextLayout layout(QString(2, ch), spaced_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // The glyphs are rejected unless they form one run in raw_, with two equal glyph indexes other
    // than 0, the first at x 0 and both on the same y.
    if (runs.size() != 1 || !(runs[0].rawFont() == raw_))
        return glyph; // a fallback font's
    const QList<quint32> indexes = runs[0].glyphIndexes();
    const QList<QPointF> positions = runs[0].positions();
    if (indexes.size() != 2 || indexes[0] == 0 || indexes[0] != indexes[1] || positions[0].x() != 0 ||
        positions[0].y() != positions[1].y())
        return glyph;
    // The second glyph's x is where the layout puts the next character, so the cached advance
    // includes the letter spacing.
    glyph = {Glyph::Own, indexes[0], positions[1].x()};
    return glyph;
}

bool TIpTerminalGlyphs::Place(std::string_view text, bool oem, QGlyphRun& run)
{
    // The vectors are reused and the run points into them; the first byte without a glyph of its
    // own ends the call with the run unchanged. With advance 10, positions come out as 0, 10, 20.
    indexes_.resize(text.size());
    positions_.resize(text.size());
    qreal x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = GlyphOf(static_cast<uint8_t>(text[i]), oem);
        if (glyph.kind != Glyph::Own)
            return false;
        indexes_[i] = glyph.index;
        positions_[i] = QPointF(x, 0);
        x += glyph.advance;
    }
    run.setRawFont(raw_);
    run.setRawData(indexes_.data(), positions_.data(), static_cast<int>(text.size()));
    return true;
}

TIpQtCanvas::TIpQtCanvas(QPainter& painter, TIpTerminalGlyphs& glyphs, const QFont& font, int32_t ascent,
                         const TIpPixelRect& clip)
    : painter_(painter), glyphs_(glyphs), ascent_(ascent), clip_(clip),
      clipRect_(clip.X, clip.Y, clip.Width, clip.Height)
{
    glyphs_.SetFont(font);
}

QRect TIpQtCanvas::Clipped(const TIpPixelRect& rect) const
{
    // The rectangle is intersected with the clip, so anything fully outside it is empty.
    return QRect(rect.X, rect.Y, rect.Width, rect.Height) & clipRect_;
}

void TIpQtCanvas::FillRect(const TIpPixelRect& rect, TIpColor color)
{
    QRect area = Clipped(rect);
    if (area.isEmpty())
        return;
    painter_.fillRect(area, ToQColor(color));
    // QRect's |= keeps the bounding rectangle of everything drawn.
    drawn_ |= area;
}

void TIpQtCanvas::TextOut(const TIpTextRun& run)
{
    QRect area = Clipped(run.Rect);
    if (area.isEmpty())
        return;
    // The background is painted even for blank or invisible text.
    painter_.fillRect(area, ToQColor(run.FillColor));
    drawn_ |= area;
    if (run.TextColor == run.FillColor || run.Text.find_first_not_of(' ') == std::string_view::npos)
        return; // invisible text, or blanks
    // A non-empty FontName selects the code page 437 reading.
    const bool oem = !run.FontName.empty();
    // Each character one advance wide, whatever the font's own widths: letter spacing makes the
    // font's advance exactly one cell.
    const qreal scaleX = run.Size == TIpGlyphSize::Normal ? 1 : 2;
    // Double-size runs are spaced for half the advance and then scaled by 2, e.g. Advance 20 gives
    // a font spaced for 10.
    const qreal advance = run.Advance / scaleX;
    // This canvas's own spacedFor_ starts at -1 and pen_ starts empty, so the first run sets both
    // the font and the pen, and later runs change them only when they differ.
    if (advance != spacedFor_) {
        spacedFor_ = advance;
        painter_.setFont(glyphs_.Spaced(advance));
    }
    if (pen_ != run.TextColor) {
        pen_ = run.TextColor;
        painter_.setPen(ToQColor(run.TextColor));
    }
    // The glyph-run path draws without a clip, so it is taken only when the clip has cut nothing
    // from the run.
    const bool whole = area == QRect(run.Rect.X, run.Rect.Y, run.Rect.Width, run.Rect.Height);
    if (run.Size == TIpGlyphSize::Normal && whole && glyphs_.Place(run.Text, oem, run_)) {
        painter_.drawGlyphRun(QPointF(run.Rect.X, run.Rect.Y + ascent_), run_);
        return;
    }
    text_.resize(static_cast<qsizetype>(run.Text.size()));
    bool oneWidth = true;
    for (size_t i = 0; i < run.Text.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(run.Text[i]);
        QChar ch = oem ? Cp437ToUnicode(byte) : Cp1252ToUnicode(byte);
        text_[static_cast<qsizetype>(i)] = ch;
        oneWidth = oneWidth && OneWidth(ch);
    }
    // The bottom half of double-height text is drawn one cell higher, so the clip shows only the
    // lower half: with Rect.Y 40 and Height 20, top is 20, the glyphs span 20 to 60, and the clip
    // keeps 40 to 60.
    const qreal scaleY = run.Size == TIpGlyphSize::Normal || run.Size == TIpGlyphSize::DoubleWidth ? 1 : 2;
    const int32_t top =
        run.Size == TIpGlyphSize::DoubleHeightBottom ? run.Rect.Y - run.Rect.Height : run.Rect.Y;
    if (run.Size == TIpGlyphSize::Normal && oneWidth && whole) {
        painter_.drawText(QPointF(run.Rect.X, top + ascent_), text_);
        return;
    }
    // Cut to the cells: the halves of double-height text, glyphs of other widths.
    painter_.save();
    painter_.setClipRect(area);
    painter_.translate(run.Rect.X, top);
    painter_.scale(scaleX, scaleY);
    // Characters of other widths are drawn one by one at advance * i, so a wider fallback glyph
    // cannot push later characters out of their cells.
    if (oneWidth) {
        painter_.drawText(QPointF(0, ascent_), text_);
    } else {
        for (qsizetype i = 0; i < text_.size(); ++i)
            painter_.drawText(QPointF(advance * static_cast<qreal>(i), ascent_), QString(text_[i]));
    }
    painter_.restore();
}

void TIpQtCanvas::Line(int32_t x1, int32_t x2, int32_t y, TIpColor color)
{
    // The line is one pixel high from x1 up to x2; when x2 <= x1 its width is not positive and
    // nothing is drawn.
    QRect area = Clipped({x1, y, x2 - x1, 1});
    if (area.isEmpty())
        return;
    painter_.fillRect(area, ToQColor(color));
    drawn_ |= area;
}
