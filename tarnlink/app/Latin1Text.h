// Profile values, keys and session text are 8-bit, one byte a character; Qt shows them as Latin-1
// and gives them back the same way. File and connection names are not: FileNameText.h.
#pragma once

#include <QString>

#include <string>
#include <string_view>

inline QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string Latin1Bytes(const QString& text)
{
    return text.toLatin1().toStdString();
}
