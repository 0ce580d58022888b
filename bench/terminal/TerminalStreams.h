// Generated host output for measuring terminals: the same bytes on every run.
#pragma once

#include <cstddef>
#include <string>

// Mostly printable lines ending in CR LF (about 70% of the bytes), with colour changes, cursor
// addressing, erases in line and display, and a scroll region switched on and off.
std::string MixedTerminalStream(size_t bytes);
// Printable lines ending in CR LF and nothing else.
std::string PlainTextStream(size_t bytes);
// Text filling the screen and the scroll-back, then a host switching between 132 and 80 columns
// over and over.
std::string ColumnSwitchStream(size_t bytes);
