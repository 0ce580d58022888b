#include "terminal/widget/IpQtCanvas.h"
#include "terminal/widget/IpTerminal.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QChar CharOf(char byte, bool oem)
{
    return oem ? Cp437ToUnicode(static_cast<uint8_t>(byte)) : Cp1252ToUnicode(static_cast<uint8_t>(byte));
}

// Every byte of a code page from 0x20 (from 0 for the OEM glyphs) that the monospace font has at one
// width (the others are drawn one by one), in order and then in a scattered order, cut into runs of
// 16, so that each byte is drawn after several others.
std::vector<std::string> Runs(bool oem)
{
    std::string bytes;
    for (int byte = oem ? 0 : 0x20; byte < 256; ++byte) {
        const char16_t ch = CharOf(static_cast<char>(byte), oem).unicode();
        if (ch < 0x2190 || (ch >= 0x2500 && ch < 0x25A0))
            bytes.push_back(static_cast<char>(byte));
    }
    const size_t count = bytes.size();
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(bytes[(i * 97) % count]);
    std::vector<std::string> runs;
    for (size_t at = 0; at < bytes.size(); at += 16)
        runs.push_back(bytes.substr(at, 16));
    return runs;
}

// The runs drawn as QPainter draws text: the font spaced to the cell, the bytes as characters.
QImage DrawnAsText(const QFont& font, int32_t cellWidth, int32_t cellHeight, int32_t ascent, bool oem)
{
    const std::vector<std::string> runs = Runs(oem);
    QImage image(16 * cellWidth, static_cast<int>(runs.size()) * cellHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing,
                            cellWidth - QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')));
    painter.setFont(spaced);
    painter.setPen(ToQColor(kIpSilver));
    for (size_t row = 0; row < runs.size(); ++row) {
        QString text;
        for (char byte : runs[row])
            text += CharOf(byte, oem);
        painter.drawText(QPointF(0, static_cast<int>(row) * cellHeight + ascent), text);
    }
    return image;
}

QImage DrawnOnCanvas(TIpTerminalGlyphs& glyphs, const QFont& font, int32_t cellWidth, int32_t cellHeight,
                     int32_t ascent, bool oem)
{
    const std::vector<std::string> runs = Runs(oem);
    QImage image(16 * cellWidth, static_cast<int>(runs.size()) * cellHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    TIpQtCanvas canvas(painter, glyphs, font, ascent, {0, 0, image.width(), image.height()});
    for (size_t row = 0; row < runs.size(); ++row) {
        const int32_t y = static_cast<int32_t>(row) * cellHeight;
        canvas.TextOut({{0, y, 16 * cellWidth, cellHeight},
                        runs[row],
                        oem ? "Terminal" : "",
                        TIpGlyphSize::Normal,
                        kIpSilver,
                        kIpBlack,
                        cellWidth});
    }
    return image;
}

} // namespace

TEST(QtCanvas, RunsFromTheGlyphCacheMatchThePaintersTextPixelForPixel)
{
    TIpTerminalEx terminal;
    for (int pointSize : {9, 12}) {
        QFont font = terminal.font();
        font.setPointSize(pointSize);
        const QFontMetricsF metrics(font);
        const int32_t ascent = static_cast<int32_t>(metrics.ascent());
        const int32_t cellHeight = static_cast<int32_t>(metrics.height()) + 1;
        TIpTerminalGlyphs glyphs;
        for (int32_t widen : {0, 2}) {
            const int32_t cellWidth =
                static_cast<int32_t>(metrics.horizontalAdvance(QLatin1Char('M'))) + 1 + widen;
            for (bool oem : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << pointSize << " points, cell " << cellWidth << ", oem " << oem);
                EXPECT_EQ(DrawnOnCanvas(glyphs, font, cellWidth, cellHeight, ascent, oem),
                          DrawnAsText(font, cellWidth, cellHeight, ascent, oem));
            }
            // The cache serves plain text, and leaves a pictogram of another width to the painter.
            QGlyphRun run;
            glyphs.Spaced(cellWidth);
            EXPECT_TRUE(glyphs.Place("Hello, world", false, run));
            EXPECT_EQ(run.glyphIndexes().size(), 12);
            EXPECT_TRUE(glyphs.Place("\xDA\xC4\xBF", true, run)); // box drawing
            EXPECT_FALSE(glyphs.Place("a\x01", true, run));
        }
    }
}
