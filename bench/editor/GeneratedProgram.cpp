/*
 * Builds repeatable Pick BASIC test programs by cycling through a fixed table of sixteen line
 * shapes, and takes medians of timing samples.
 */
#include "bench/editor/GeneratedProgram.h"

#include <algorithm>
#include <cstdio>

std::vector<std::string> GenerateProgram(int lineCount)
{
    // Sixteen shapes, so the line at 0-based row r always has shape r % 16.
    static const char* const shapes[] = {
        "      IF CUST.BAL > 100 THEN",
        "         PRINT \"Balance: \":CUST.BAL ; * show it",
        "      END ELSE",
        "         CRT @(0,23):'No balance for ':CUST.ID:",
        "      END",
        "* Reads the next customer from the list",
        "%d    READ CUST.REC FROM CUST.FILE, CUST.ID ELSE CUST.REC = ''",
        "      FOR I = 1 TO DCOUNT(CUST.REC<1>, @VM)",
        "         TOTAL = TOTAL + CUST.REC<1,I> * RATE",
        "      NEXT I",
        "LOOP.%d: LOCATE CODE IN CODES<1> SETTING POS ELSE POS = 0",
        "      GOSUB UPDATE.TOTALS",
        "",
        "      BEGIN CASE",
        "         CASE X = 1 ; Y = 2",
        "      END CASE",
    };
    constexpr int shapeCount = sizeof shapes / sizeof shapes[0];
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(lineCount));
    char buffer[160];
    for (int i = 0; i < lineCount; ++i) {
        // Each shape is used as a printf format with the row number. Only the READ and LOOP shapes
        // contain %d; the rest ignore it. For example, row 6 becomes "6    READ ..." and row 10
        // becomes "LOOP.10: ...". Every shape is far shorter than the 160-byte buffer.
        std::snprintf(buffer, sizeof buffer, shapes[i % shapeCount], i);
        lines.emplace_back(buffer);
    }
    return lines;
}

// The samples must not be empty. nth_element only puts the middle element in place. With an even
// count it returns the upper of the two middle values, so 4 samples give the third smallest.
double Median(std::vector<double>& samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}
