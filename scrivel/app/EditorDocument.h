// The editor control as the command-file client's document.
#pragma once

#include "scrivel/app/Cp1252Text.h"
#include "scrivel/client/D3Document.h"

#include <string>

class TPickBasicRichEdit;

// Each D3Document call is passed straight to the editor control, so the command client reads and
// fills the text without knowing the widget.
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
    // Held by reference and not owned, so the editor must outlive this document.
    TPickBasicRichEdit& editor_;
};
