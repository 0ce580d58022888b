// A terminal screen reduced to what both our emulator and libvterm can tell: characters, the
// attributes both keep, colours as the eight basic indices, and the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TIpTerminalBuffer;

struct CellSnapshot
{
    char ch = ' ';
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    int fore = 7; // 0-7; the default foreground counts as 7 (white)
    int back = 0; // 0-7; the default background counts as 0 (black)
    friend bool operator==(const CellSnapshot&, const CellSnapshot&) = default;
};

struct ScreenSnapshot
{
    int rows = 0;
    int cols = 0;
    std::vector<CellSnapshot> cells;
    int cursorRow = 0; // 1-based
    int cursorCol = 0;

    const CellSnapshot& At(int row, int col) const
    {
        return cells[static_cast<size_t>((row - 1) * cols + col - 1)];
    }
    std::string RowText(int row) const;
    // Empty when equal; otherwise a few lines that show the first differences.
    // With blankAttributes off, cells blank on both sides count as equal whatever their attributes.
    static std::string Differences(const ScreenSnapshot& ours, const ScreenSnapshot& theirs,
                                   bool blankAttributes = true);
};

// The cells a double-width row keeps out of sight show as blanks.
ScreenSnapshot SnapshotOf(const TIpTerminalBuffer& buffer);
// Feeds the bytes to a fresh 24 x 80 libvterm screen (8-bit, not UTF-8) and takes its picture.
ScreenSnapshot LibvtermSnapshot(const std::string& bytes);
// C escapes for the non-printable bytes, for failure messages.
std::string Printable(const std::string& bytes);
