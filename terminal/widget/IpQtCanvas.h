// The terminal canvas on a QPainter: fills and opaque text runs in the terminal's monospace font,
// with the 8-bit cell bytes read as code page 437 for the "Terminal" glyphs (line drawing and the
// PC's pictograms) and as Windows-1252 for the window's own font. Notes the area it drew.
#pragma once

#include "IpTermSite.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string_view>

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

class TIpQtCanvas : public TIpTerminalCanvas
{
public:
    // ascent: pixels from a cell's top to the text's base line.
    TIpQtCanvas(QPainter& painter, const QFont& font, int32_t ascent, const TIpPixelRect& clip);

    TIpPixelRect ClipRect() const override { return clip_; }
    void FillRect(const TIpPixelRect& rect, TIpColor color) override;
    void TextOut(const TIpTextRun& run) override;
    void Line(int32_t x1, int32_t x2, int32_t y, TIpColor color) override;
    // Everything drawn so far, cut to the clip rectangle.
    QRect Drawn() const { return drawn_; }

private:
    QRect Clipped(const TIpPixelRect& rect) const;

    QPainter& painter_;
    QFont font_;
    int32_t ascent_;
    qreal fontAdvance_ = 0;
    QFont spaced_;
    qreal spacedFor_ = -1;
    TIpPixelRect clip_;
    QRect clipRect_;
    QRect drawn_;
    QString text_; // reused between runs
};
