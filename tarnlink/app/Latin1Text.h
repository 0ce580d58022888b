// Profile values, keys and session text are 8-bit, one byte a character; Qt shows them as Latin-1.
// File and connection names are not: FileNameText.h.
#pragma once

#include <QString>

#include <string_view>

inline QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
