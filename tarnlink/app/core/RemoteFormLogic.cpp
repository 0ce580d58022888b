#include "RemoteFormLogic.h"

#include "OmbryStringManip.h"

#include <algorithm>
#include <cctype>

int PortFromText(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    size_t end = text.size();
    while (end > start && text[end - 1] == ' ')
        --end;
    const std::string trimmed = text.substr(start, end - start);
    size_t digits = trimmed.size() > 0 && (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (digits == trimmed.size() || !std::all_of(trimmed.begin() + digits, trimmed.end(),
                                                 [](unsigned char c) { return std::isdigit(c); }))
        return 23;
    // Compared as text first so that a number of any length is judged, not wrapped.
    const std::string number = trimmed.substr(digits);
    const size_t firstNonZero = number.find_first_not_of('0');
    const bool negative = trimmed[0] == '-' && firstNonZero != std::string::npos;
    if (negative || firstNonZero == std::string::npos || number.size() - firstNonZero > 5 ||
        std::stoi(number) > 65535)
        throw EInputError("The port must be a number from 1 to 65535; \"" + trimmed + "\" is not.");
    return std::stoi(number);
}

bool PortKeyAccepted(unsigned char key)
{
    return !((key >= 32 && key <= 47) || (key >= 58 && key <= 126));
}

std::string CommandDirectory(const std::string& exeDirectory, const std::string& connectionName)
{
    return exeDirectory + EscapeFileName(connectionName) + "/";
}

TSize FontFitWindowSize(TSize window, TSize terminalClient, int columnsWidth, int lineHeight)
{
    const int neededWidth = columnsWidth + (window.width - terminalClient.width) + 4;
    const int neededHeight = 25 * lineHeight + (window.height - terminalClient.height) + 4;
    return {std::max(window.width, neededWidth), std::max(window.height, neededHeight)};
}
