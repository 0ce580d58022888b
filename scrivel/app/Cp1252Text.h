// Windows-1252 text, as the client and the D3 server see it, to and from what the windows show
// (names, captions, questions), one character a byte over the common table (common/Cp1252.h).
#pragma once

#include "common/Cp1252.h"

#include <QString>
#include <string>

inline QString FromCp1252(const std::string& bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(cp1252::ToUnicode(static_cast<unsigned char>(bytes[static_cast<size_t>(i)])));
    return text;
}

// Characters without a byte in the code page become "?".
inline std::string ToCp1252(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text)
        out += static_cast<char>(cp1252::FromUnicode(ch.unicode()).value_or('?'));
    return out;
}
