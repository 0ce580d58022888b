// File names, the program's directory and connection names (each names a profile file and a
// command directory) are the file system's bytes. Qt shows them, and hands them to other programs,
// as this system spells file names: UTF-8. Texts that go on the wire stay 8-bit (Latin1Text.h).
#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

inline QString FileNameText(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

inline std::string FileNameBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
