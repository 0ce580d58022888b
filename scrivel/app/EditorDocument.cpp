#include "EditorDocument.h"

#include "LocalTextFile.h"
#include "PickBasicRichEdit.h"

#include <QFile>

QString FromCp1252(const std::string& bytes)
{
    return QString::fromStdU16String(scrivel::Cp1252ToUtf16(bytes));
}

std::string ToCp1252(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text)
        out += static_cast<char>(scrivel::UnicodeToCp1252(ch.unicode()).value_or('?'));
    return out;
}

std::vector<std::string> TEditorDocument::Lines() const
{
    return editor_.LinesCp1252();
}

bool TEditorDocument::ShowLineNumbers() const
{
    return editor_.ShowLineNumbers();
}

void TEditorDocument::SetShowLineNumbers(bool on)
{
    editor_.setShowLineNumbers(on);
}

void TEditorDocument::LoadText(const std::string& content)
{
    // The break is found as for a local file.
    std::vector<std::string> lines = scrivel::SplitLines(content, scrivel::DetectLineBreakInText(content));
    // A text that ends in a break would otherwise gain an empty last line.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    if (editor_.ShowLineNumbers())
        editor_.setShowLineNumbers(false);
    editor_.SetLinesCp1252(lines);
}

void TEditorDocument::SetSaved(bool saved)
{
    editor_.setSaved(saved);
}

void TEditorDocument::SetLocalFileName(const std::string& name)
{
    editor_.setLocalFileName(QFile::decodeName(QByteArray::fromStdString(name)));
}
