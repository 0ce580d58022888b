// The texts of the main window's status bar, caption and application title.
#pragma once

#include <string>

struct StatusInput
{
    int row = 0; // 0-based caret line
    int lineCount = 0;
    int col = 0; // 0-based caret column
    bool saved = true;
    std::string workingFile;                 // Transfer file of a D3 document; empty for a local one
    std::string account, fileName, itemName; // the current D3 item
    std::string localFileName;
    std::string connectorLabel; // the text of the connector label
};

struct StatusTexts
{
    std::string line, column, saved, file; // the four panels
    std::string caption;
    // The application title: it names the item of a D3 document and is plain "Scrivel" otherwise,
    // so a document no longer bound to an item (after "&New" or a local load) stops naming it.
    std::string title;
};

StatusTexts MakeStatusTexts(const StatusInput& in);
