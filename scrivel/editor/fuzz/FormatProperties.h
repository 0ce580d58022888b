// What the formatter must keep whatever it is given, checked by the fuzz target and the unit tests:
// it leaves comment, REM and blank lines as they are and changes nothing else but the indentation, the
// labels' case and the blanks after them, and the blanks before a trailing comment and at the line's
// end (strings keep every blank); formatting twice gives the text of once; and in a program whose
// blocks are balanced every block ends where it began and the margin comes back.
#pragma once

#include "scrivel/editor/PickBasicFormat.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::checks {

// Empty when the formatted lines keep the properties that hold for any text; otherwise what broke.
std::string FormatFault(const std::vector<std::string>& lines, FormatSettings settings);

// The choices a generated program is made of: the fuzzer's bytes or a seeded random engine.
class ChoiceSource
{
public:
    virtual ~ChoiceSource() = default;
    // A number from 0 to below - 1.
    virtual int Next(int below) = 0;
};

class ByteChoices : public ChoiceSource
{
public:
    explicit ByteChoices(std::string_view bytes) : bytes_(bytes) {}
    int Next(int below) override; // 0 once the bytes are used up, so every program ends

private:
    std::string_view bytes_;
    std::size_t used_ = 0;
};

class RandomChoices : public ChoiceSource
{
public:
    explicit RandomChoices(uint32_t seed) : engine_(seed) {}
    int Next(int below) override;

private:
    std::mt19937 engine_;
};

struct GeneratedProgram
{
    std::vector<std::string> lines;
    // Rows that open, divide and close one block: the formatter must put their statements in one column.
    std::vector<std::vector<int>> sameColumn;
};

// A program of nested IF, LOOP, FOR, CASE and LOCKED blocks, each closed, with labels, comments,
// continued lines and plain statements between them, in upper or lower case; it ends with a plain
// statement outside every block.
GeneratedProgram GenerateProgram(ChoiceSource& choices);

// Empty when the formatted program closes every block at its opening column, puts no statement left
// of the margin and brings the margin back for its last line; otherwise what broke.
std::string BalanceFault(const GeneratedProgram& program, FormatSettings settings);

// A fuzz input: two bytes that give the margin and the indent (each 0 to 15), then lines split at LF.
struct FuzzInput
{
    FormatSettings settings;
    std::vector<std::string> lines;
};
FuzzInput ReadFuzzInput(std::string_view data);

// Every check for one fuzz input: its lines as they are, and a program generated from its bytes.
std::string FuzzInputFault(std::string_view data);

} // namespace scrivel::checks
