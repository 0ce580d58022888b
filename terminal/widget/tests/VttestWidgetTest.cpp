// vttest's recorded output (menus 1, 2, 3, 4, 7, 8 and 9) written into the terminal window; at every
// pause the cells the emulator paints are read back from a canvas that keeps one entry per window
// cell, and compared with the expected screen kept beside the recording: each character in its
// place, double-width cells as two halves, double-height rows as upper and lower halves, and
// line-drawing characters as the glyph and font the character-set table names.
#include "terminal/IpVT100EmulatorEx.h"
#include "terminal/conformance/VttestRecording.h"
#include "terminal/widget/IpTerminal.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// One entry per window cell: what was drawn there last.
struct CellGridCanvas : TIpTerminalCanvas
{
    struct Cell
    {
        char glyph = 0;
        std::string font;
        TIpGlyphSize size = TIpGlyphSize::Normal;
        int part = 0; // 0 the left half of a double-width cell, 1 the right
        bool drawn = false;
    };

    CellGridCanvas(int32_t colCount, int32_t rowCount, int32_t width, int32_t height)
        : cols(colCount), rows(rowCount), cellWidth(width), cellHeight(height),
          cells(static_cast<size_t>(colCount * rowCount))
    {}
    Cell& At(int32_t col, int32_t row) { return cells[static_cast<size_t>((row - 1) * cols + col - 1)]; }

    TIpPixelRect ClipRect() const override { return {0, 0, cols * cellWidth, rows * cellHeight}; }
    void FillRect(const TIpPixelRect&, TIpColor) override {}
    void Line(int32_t, int32_t, int32_t, TIpColor) override {}
    void TextOut(const TIpTextRun& run) override
    {
        const int32_t row = run.Rect.Y / cellHeight + 1;
        const int32_t span = run.Advance / cellWidth;
        for (size_t i = 0; i < run.Text.size(); ++i)
            for (int32_t part = 0; part < span; ++part) {
                int32_t col = (run.Rect.X + static_cast<int32_t>(i) * run.Advance) / cellWidth + part + 1;
                if (col < 1 || col > cols || row < 1 || row > rows)
                    continue;
                At(col, row) = {run.Text[i], std::string(run.FontName), run.Size, part, true};
            }
    }

    int32_t cols, rows, cellWidth, cellHeight;
    std::vector<Cell> cells;
};

const char* CharSetName(uint8_t id)
{
    static const char* const names[] = {"VT100-USASCII", "VT100-UK", "VT100-linedraw", "VT100-ROM1",
                                        "VT100-ROM2"};
    return id < 5 ? names[id] : names[0];
}

TIpGlyphSize SizeOf(uint8_t lineAttr)
{
    switch (lineAttr) {
    case 1:
        return TIpGlyphSize::DoubleHeightTop;
    case 2:
        return TIpGlyphSize::DoubleHeightBottom;
    case 3:
        return TIpGlyphSize::DoubleWidth;
    default:
        return TIpGlyphSize::Normal;
    }
}

class VttestInWindow : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(VttestInWindow, PaintedCellsMatchTheExpectedScreens)
{
    const std::string base = std::string(VTTEST_RECORDINGS) + "/menu" + GetParam();
    const VttestRecording recording = ReadVttestRecording(base);
    const std::string& stream = recording.stream;
    ASSERT_FALSE(stream.empty()) << base;

    TIpVT100EmulatorEx vt;
    TIpTerminalEx terminal;
    terminal.SetEmulator(&vt);
    terminal.SetUseLazyDisplay(false);
    terminal.resize(140 * terminal.CellWidth(), 30 * terminal.CellHeight()); // room for 132 x 24
    terminal.show();
    QApplication::processEvents();

    size_t done = 0;
    for (size_t index = 0; index < recording.pauses.size(); ++index) {
        const size_t offset = recording.pauses[index];
        terminal.WriteString(std::string_view(stream).substr(done, offset - done));
        QApplication::processEvents();
        done = offset;
        const std::string name = ExpectedScreenPath(base, static_cast<int>(index) + 1);
        std::istringstream expected(ReadRecordingFile(name));
        std::string line;
        std::getline(expected, line); // what libvterm shows
        std::getline(expected, line); // the cursor
        const TIpTerminalBuffer& buffer = vt.Buffer();
        const int32_t cols = buffer.ColCount(), rows = buffer.RowCount();
        std::vector<std::string> text;
        while (std::getline(expected, line))
            text.push_back(line + std::string(static_cast<size_t>(cols), ' '));
        ASSERT_EQ(text.size(), static_cast<size_t>(rows)) << name;
        ASSERT_GE(terminal.View().VisibleCols(), cols);

        CellGridCanvas canvas(cols, rows, terminal.CellWidth(), terminal.CellHeight());
        terminal.PaintTo(canvas);
        int mismatches = 0;
        for (int32_t row = 1; row <= rows && mismatches < 5; ++row) {
            const uint8_t lineAttr = vt.LineAttrs().GetAttr(row);
            // The lower half of a double-height pair shows the text of the row above.
            const int32_t source = lineAttr == 2 && row > 1 ? row - 1 : row;
            for (int32_t col = 1; col <= cols && mismatches < 5; ++col) {
                const int32_t cell = lineAttr == 0 ? col : (col - 1) / 2 + 1;
                if (lineAttr != 0 && cell > cols / 2)
                    break; // a double-size row holds half the columns
                const char ch = text[static_cast<size_t>(source - 1)][static_cast<size_t>(cell - 1)];
                const uint8_t set = buffer.GetLineCharSetPtr(source)[cell - 1];
                auto match = vt.CharSetMap().Find(CharSetName(set), static_cast<uint8_t>(ch));
                std::string font = match && match->font != TIpCharSetMapping::kDefaultFont ? match->font : "";
                char glyph = match ? static_cast<char>(match->glyph) : ch;
                const CellGridCanvas::Cell& painted = canvas.At(col, row);
                bool same = painted.drawn && painted.glyph == glyph && painted.font == font &&
                            painted.size == SizeOf(lineAttr) &&
                            painted.part == (lineAttr == 0 ? 0 : (col - 1) % 2);
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << name << " row " << row << " column " << col << ": painted '"
                                  << painted.glyph << "' (" << painted.font << ") expected '" << glyph
                                  << "' (" << font << ")";
                }
            }
        }
    }
    terminal.SetEmulator(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Menus, VttestInWindow, ::testing::Values("1", "2", "3", "4", "7", "8", "9"));
