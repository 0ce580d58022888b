// A canvas that records what the emulators draw, and a terminal site that gives them a fixed view.
#pragma once

#include "terminal/IpTermSite.h"

#include <string>
#include <vector>

struct RecordingCanvas : TIpTerminalCanvas
{
    struct Text
    {
        TIpPixelRect rect;
        std::string text;
        std::string font;
        TIpGlyphSize size;
        TIpColor textColor;
        TIpColor fillColor;
        int32_t advance;
    };
    struct Fill
    {
        TIpPixelRect rect;
        TIpColor color;
    };
    struct Line
    {
        int32_t x1, x2, y;
        TIpColor color;
    };

    TIpPixelRect clip{0, 0, 1 << 20, 1 << 20};
    std::vector<Text> texts;
    std::vector<Fill> fills;
    std::vector<Line> lines;

    TIpPixelRect ClipRect() const override { return clip; }
    void FillRect(const TIpPixelRect& rect, TIpColor color) override { fills.push_back({rect, color}); }
    void TextOut(const TIpTextRun& run) override
    {
        texts.push_back({run.Rect, std::string(run.Text), std::string(run.FontName), run.Size, run.TextColor,
                         run.FillColor, run.Advance});
    }
    void Line(int32_t x1, int32_t x2, int32_t y, TIpColor color) override
    {
        lines.push_back({x1, x2, y, color});
    }
    void Clear()
    {
        texts.clear();
        fills.clear();
        lines.clear();
    }
    // The texts drawn, joined with "|".
    std::string TextsJoined() const
    {
        std::string joined;
        for (const Text& text : texts)
            joined += (joined.empty() ? "" : "|") + text.text;
        return joined;
    }
};

// Cells 10 x 20 pixels; the whole 80 x 24 screen shown unless a test changes the view.
struct PaintSite : TIpTerminalSite
{
    TIpPaintView view{10, 20, 1, 1, 80, 24, kIpSilver, kIpBlack};
    TIpPaintView PaintView() const override { return view; }
};
