// Reading what the user typed into the main window's input boxes.
#pragma once

#include <optional>
#include <string_view>

// A go-to-line entry: its leading number (0 when there is none) and whether the entry is wholly a number.
struct GotoEntry
{
    int number = 0;
    bool wholeNumber = false;
};
GotoEntry ReadGotoEntry(std::string_view text);

// A format margin or indent: a whole number from 0 to 15, else nothing.
std::optional<int> ReadFormatEntry(std::string_view text);
