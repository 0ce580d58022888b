#include "scrivel/app/EditorDocument.h"

#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicRichEdit.h"

#include <QFile>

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
    // Read as a local file is, its break kept for a local save; every line of an item ends, the
    // last one too, whatever the transfer file did.
    scrivel::LocalText text = scrivel::ParseText(content);
    text.lastLineEnded = true;
    editor_.LoadText(text);
}

void TEditorDocument::SetSaved(bool saved)
{
    editor_.setSaved(saved);
}

void TEditorDocument::SetLocalFileName(const std::string& name)
{
    editor_.setLocalFileName(QFile::decodeName(QByteArray::fromStdString(name)));
}
