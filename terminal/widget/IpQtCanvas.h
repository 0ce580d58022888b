// The terminal canvas on a QPainter: fills and opaque text runs in the terminal's monospace font,
// with the 8-bit cell bytes read as code page 437 for the "Terminal" glyphs (line drawing and the
// PC's pictograms) and as Windows-1252 for the window's own font. Notes the area it drew.
#pragma once

#include "terminal/IpTermSite.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;

// The character a byte stands for in code page 437 (the OEM glyphs) and in Windows-1252.
QChar Cp437ToUnicode(uint8_t byte);
QChar Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a character; false when it has none.
bool UnicodeToCp1252(QChar ch, uint8_t& byte);

inline QColor ToQColor(TIpColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The terminal font, kept by the window from paint to paint: the font spaced so that every character
// advances one cell, and the glyph of each byte of both code pages in it, found by laying the
// character out once. A run of bytes that all have a glyph of their own is drawn from these with no
// text layout, exactly where the text layout puts them; the others (a character the font draws from
// a fallback font or not at all) are left to the painter's text drawing.
class TIpTerminalGlyphs
{
public:
    // Starts again when the font is not the one of the last call.
    void SetFont(const QFont& font);
    const QFont& Font() const { return font_; }
    // The font spaced so that each character advances `advance` pixels; the glyphs below are its own.
    const QFont& Spaced(qreal advance);
    // The glyphs of text (bytes of code page 437 when oem, else of Windows-1252) in the spaced font,
    // placed one after the other from (0, 0); false when a byte has no glyph of its own. The run
    // reads them from here until the next call.
    bool Place(std::string_view text, bool oem, QGlyphRun& run);

private:
    struct Glyph
    {
        enum Kind : uint8_t
        {
            Unknown,
            Own,
            Other
        } kind = Unknown;
        quint32 index = 0;
        qreal advance = 0;
    };
    const Glyph& GlyphOf(uint8_t byte, bool oem);

    QFont font_;
    qreal fontAdvance_ = 0;
    QFont spaced_;
    qreal spacedFor_ = -1;
    QRawFont raw_;
    std::array<Glyph, 512> glyphs_{}; // code page 437 first, then Windows-1252
    std::vector<quint32> indexes_;    // the last run's; reused between runs
    std::vector<QPointF> positions_;
};

class TIpQtCanvas : public TIpTerminalCanvas
{
public:
    // ascent: pixels from a cell's top to the text's base line.
    TIpQtCanvas(QPainter& painter, TIpTerminalGlyphs& glyphs, const QFont& font, int32_t ascent,
                const TIpPixelRect& clip);

    TIpPixelRect ClipRect() const override { return clip_; }
    void FillRect(const TIpPixelRect& rect, TIpColor color) override;
    void TextOut(const TIpTextRun& run) override;
    void Line(int32_t x1, int32_t x2, int32_t y, TIpColor color) override;
    // Everything drawn so far, cut to the clip rectangle.
    QRect Drawn() const { return drawn_; }

private:
    QRect Clipped(const TIpPixelRect& rect) const;

    QPainter& painter_;
    TIpTerminalGlyphs& glyphs_;
    int32_t ascent_;
    qreal spacedFor_ = -1; // the spacing the painter's font has
    std::optional<TIpColor> pen_;
    TIpPixelRect clip_;
    QRect clipRect_;
    QRect drawn_;
    QString text_; // reused between runs
    QGlyphRun run_;
};
