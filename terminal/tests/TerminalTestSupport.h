// Reading a buffer as text in tests.
#pragma once

#include "terminal/IpTermBuffer.h"

#include <string>

// A screen row's characters with trailing blanks removed.
inline std::string RowText(const TIpTerminalBuffer& buffer, int32_t row)
{
    const uint8_t* chars = buffer.GetLineCharPtr(row);
    if (chars == nullptr)
        return "<none>";
    std::string text(reinterpret_cast<const char*>(chars), static_cast<size_t>(buffer.ColCount()));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The screen rows from..to, joined with "|".
inline std::string ScreenText(const TIpTerminalBuffer& buffer, int32_t from = 1, int32_t to = 0)
{
    if (to == 0)
        to = buffer.RowCount();
    std::string text;
    for (int32_t row = from; row <= to; ++row)
        text += (row > from ? "|" : "") + RowText(buffer, row);
    return text;
}
