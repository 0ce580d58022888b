// What the command-file client needs of the document it loads and saves.
#pragma once

#include <string>
#include <vector>

class D3Document
{
public:
    virtual ~D3Document() = default;

    // The text's lines as 8-bit text, without line ends (with the numbers while they are shown).
    virtual std::vector<std::string> Lines() const = 0;
    virtual bool ShowLineNumbers() const = 0;
    virtual void SetShowLineNumbers(bool on) = 0;
    // Replaces the whole text by the content of a text file (split at the line break found in it; the
    // line numbers are off afterwards), without naming a file.
    virtual void LoadText(const std::string& content) = 0;
    virtual void SetSaved(bool saved) = 0;
    virtual void SetLocalFileName(const std::string& name) = 0;
};
