// The message and question texts of the editor's main window that carry values.
#pragma once

#include <string>
#include <string_view>

// The question asked when a response is overdue; timeoutMs is the request's time-out.
std::string TimeoutQuestionText(int timeoutMs);

// Asked when a search reaches the end without a match.
std::string SearchFromBeginningText(std::string_view findText);

// Asked before cataloguing or decataloguing a whole file; verb is "Catalog" or "Decatalog".
std::string WholeFileConfirmText(std::string_view verb, std::string_view fileName);

// A message for display: each CR LF, and each CR left over, becomes one line break.
std::string DisplayLineBreaks(std::string_view text);
