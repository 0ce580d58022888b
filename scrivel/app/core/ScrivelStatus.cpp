/*
 * Turns the caret position, the saved flag and the document's binding into the status panel,
 * caption and title texts. A non-empty workingFile selects the D3 texts; otherwise the local
 * file's name is used.
 */
#include "scrivel/app/core/ScrivelStatus.h"

StatusTexts MakeStatusTexts(const StatusInput& in)
{
    StatusTexts out;
    // row is 0-based and shown 1-based, so row 2 reads "Line: 3". col is shown as it is.
    out.line = "Line: " + std::to_string(in.row + 1) + " of " + std::to_string(in.lineCount);
    out.column = "Column: " + std::to_string(in.col);
    out.saved = in.saved ? "Saved." : "Not Saved.";
    if (!in.workingFile.empty()) {
        const std::string fileAndItem = in.fileName + " " + in.itemName;
        out.file = "d3File: " + in.account + "," + fileAndItem + " [" + in.workingFile + "]";
        out.caption = "d3 Scrivel :" + fileAndItem;
        out.title = "Scrivel - " + in.connectorLabel + ": " + fileAndItem;
    } else {
        out.file = "File: " + in.localFileName;
        out.caption = "d3 Scrivel :" + in.localFileName;
        out.title = "Scrivel";
    }
    return out;
}
