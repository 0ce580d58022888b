/*
 * Builds the editor's question texts from their values, with CR LF breaks. DisplayLineBreaks turns
 * each CR LF, and each CR left on its own, into a single LF for display.
 */
#include "scrivel/app/core/ScrivelMessages.h"

std::string TimeoutQuestionText(int timeoutMs)
{
    // Integer division drops the fraction, so 5500 ms reads as 5 seconds. After DisplayLineBreaks,
    // "\r\n\r\r" becomes three line breaks.
    return "Timeout after " + std::to_string(timeoutMs / 1000) + " seconds.\r\n\r\r" +
           "Do you want to wait longer?";
}

std::string SearchFromBeginningText(std::string_view findText)
{
    return "\"" + std::string(findText) + "\" not found.\r\nDo you want to search from the beginning?";
}

std::string WholeFileConfirmText(std::string_view verb, std::string_view fileName)
{
    return "Please Confirm that you want to " + std::string(verb) + " the entire " + std::string(fileName) +
           "File!";
}

std::string DisplayLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The LF of a CR LF pair is skipped so the pair yields one break. A lone LF is copied
            // unchanged in the else branch.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
