// Generated Pick BASIC for measuring the editor: the same lines on every run, every kind of colour
// (keywords, labels, quoted text, whole-line and trailing comments) and blank lines among them.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> GenerateProgram(int lineCount);

// The median of the samples (reordered).
double Median(std::vector<double>& samples);
