// Writes styled text as rich text (RTF 1.x, Windows-1252 with \u escapes for other characters).
#pragma once

#include "scrivel/editor/PickBasicSyntax.h"

#include <string>
#include <vector>

namespace scrivel {

struct RtfRun
{
    std::u16string text; // may not hold line breaks
    TColor colour = clDefault;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
using RtfLine = std::vector<RtfRun>;

struct RtfFont
{
    std::string name = "Courier New";
    int pointSize = 10;
};

std::string WriteRtf(const std::vector<RtfLine>& lines, const RtfFont& font);

} // namespace scrivel
