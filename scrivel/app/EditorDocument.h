// The editor control as the command-file client's document.
#pragma once

#include "scrivel/client/D3Document.h"

#include <QString>
#include <string>

class TPickBasicRichEdit;

// Windows-1252 text, as the client and the D3 server see it, to and from the editor's text.
QString FromCp1252(const std::string& bytes);
// Characters without a byte in the code page become "?".
std::string ToCp1252(const QString& text);

class TEditorDocument : public D3Document
{
public:
    explicit TEditorDocument(TPickBasicRichEdit& editor) : editor_(editor) {}

    std::vector<std::string> Lines() const override;
    bool ShowLineNumbers() const override;
    void SetShowLineNumbers(bool on) override;
    void LoadText(const std::string& content) override;
    void SetSaved(bool saved) override;
    void SetLocalFileName(const std::string& name) override;

private:
    TPickBasicRichEdit& editor_;
};
