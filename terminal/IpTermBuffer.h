// The terminal's model of the screen and its scroll-back: cells, cursor, scroll region, tab stops,
// editing modes and the area changed since the last paint. Knows nothing of fonts, windows or hosts.
//
// Rows and columns are 1-based outside the buffer. Screen row 1 is the first visible row; rows
// 0, -1, ... are the scroll-back, newest first.
#pragma once

#include "terminal/IpTermArrays.h"

#include <cstdint>
#include <functional>

// Attribute bits of a cell.
constexpr uint8_t kIpAttrBold = 0x01;
constexpr uint8_t kIpAttrUnderline = 0x02;
constexpr uint8_t kIpAttrLineThrough = 0x04; // drawn, but never set by a host command
constexpr uint8_t kIpAttrBlink = 0x08;
constexpr uint8_t kIpAttrReverse = 0x10;
constexpr uint8_t kIpAttrInvisible = 0x20;
constexpr uint8_t kIpAttrSelected = 0x40;

// Character-set ids held in the character-set plane.
constexpr uint8_t kIpCharSetUSASCII = 0;
constexpr uint8_t kIpCharSetUK = 1;
constexpr uint8_t kIpCharSetLineDraw = 2;
constexpr uint8_t kIpCharSetROM1 = 3;
constexpr uint8_t kIpCharSetROM2 = 4;

constexpr TIpColor kIpSilver = 0xC0C0C0;
constexpr TIpColor kIpBlack = 0x000000;

// What changed since the painter last cleared it. Cells and their rectangle come from the buffer;
// WholeScreen from the emulator (window colours or reverse video changed).
struct TIpDamage
{
    bool Cells = false; // the cells under Rect changed
    TIpRect Rect;       // screen rows and columns, 1-based, inclusive; one bounding rectangle
    bool CursorMoved = false;
    bool WholeScreen = false;
    bool Any() const { return Cells || CursorMoved || WholeScreen; }
};

// A screen row's cells, a pointer for each of their properties.
struct TIpLineCells
{
    const uint8_t* Chars = nullptr;
    const uint8_t* CharSets = nullptr;
    const uint8_t* Attrs = nullptr;
    const TIpColor* ForeColors = nullptr;
    const TIpColor* BackColors = nullptr;
};

class TIpTerminalBuffer
{
public:
    // count > 0 scrolled up; top and bottom are screen rows.
    using TScrollRowsEvent =
        std::function<void(TIpTerminalBuffer&, int32_t count, int32_t top, int32_t bottom)>;
    using TCursorMovedEvent = std::function<void(TIpTerminalBuffer&, int32_t row, int32_t col)>;

    // 200 total rows, 24 screen rows, 80 columns, tab stops every 8 columns, the cursor home.
    TIpTerminalBuffer();
    // As new, the handlers and line attributes gone too; the planes keep their storage for the
    // sizes to come.
    void ResetToNew();

    // ---- sizes; each throws EIpBaseException "<setter>: new count too small" below 2 ----
    int32_t ColCount() const { return colCount_; }
    int32_t RowCount() const { return rowCount_; }     // screen rows
    int32_t SVRowCount() const { return svRowCount_; } // total rows, scroll-back included
    void tbSetColCount(int32_t n);
    void tbSetRowCount(int32_t n); // a count above the total is ignored
    void tbSetSVRowCount(int32_t n);

    // ---- writing ----
    // Stores one printable character at the cursor, with the current attributes, and advances.
    void WriteChar(uint8_t ch);
    // The same as WriteChar for each byte, a row piece at a time.
    void WriteChars(const uint8_t* text, size_t count);

    // ---- cursor motion ----
    void Backspace();
    void CarriageReturn();
    void LineFeed();
    void HorzTab();
    void VertTab();
    // count > 1 is one clamped move (scrolling happens only for count 1).
    void MoveCursorUp(bool scroll, int32_t count = 1);
    void MoveCursorDown(bool scroll, int32_t count = 1);
    void MoveCursorLeft(bool wrap, bool scroll, int32_t count = 1);
    void MoveCursorRight(bool wrap, bool scroll, int32_t count = 1);
    // Rows count from the screen's first row, or from the region's top in origin mode; the cursor is
    // kept on the screen, and inside the region in origin mode.
    void SetCursorRow(int32_t row);
    void SetCursorCol(int32_t col);
    void SetCursorPosition(int32_t row, int32_t col);
    int32_t CursorRow() const;
    int32_t CursorCol() const { return cursorCol_ + 1; }
    // The cursor's screen row whatever the addressing.
    int32_t CursorScreenRow() const { return ScreenRow(cursorRow_); }
    int32_t RegionTopRow() const { return ScreenRow(regionTop_); }
    int32_t RegionBottomRow() const { return ScreenRow(RegionBottom()); }
    // The columns a screen row holds: half the columns on a double-width or double-height row (its
    // characters are twice as wide), else all. The cursor, tabs and wrapping stop there.
    int32_t LineColCount(int32_t row) const { return RowWidth(row + FirstScreenRow() - 1); }
    bool WrapPending() const { return wrapPending_; }
    // Screen rows; clamped to the screen; a region whose top is not above its bottom is ignored.
    void SetScrollRegion(int32_t top, int32_t bottom);
    bool RegionActive() const { return regionActive_; }

    // ---- editing ----
    void DeleteChars(int32_t n);
    void InsertChars(int32_t n);
    void EraseChars(int32_t n);
    void DeleteLines(int32_t n);
    void InsertLines(int32_t n);
    void EraseToEOL();
    void EraseFromBOL();
    void EraseLine();
    void EraseToEOW();
    void EraseFromBOW();
    // The screen moves into the scroll-back and is left blank; the cursor stays.
    void EraseScreen();
    // Screen and scroll-back blank, the cursor home.
    void ClearAll();
    void Reset();
    // Internal rows 0 .. SVRowCount - 1; positive count scrolls up.
    void ScrollRows(int32_t count, int32_t top, int32_t bottom);

    // ---- tab stops ----
    void SetHorzTab();
    void ClearHorzTab();
    void ClearAllHorzTabs();
    void ClearAllVertTabs();
    bool IsHorzTab(int32_t col) const { return IsBitSet(horzTabs_, col - 1); }

    // ---- attributes and colours; erased and inserted cells take the current ones ----
    uint8_t Attr() const { return attr_; }
    void SetAttr(uint8_t attr);
    TIpColor ForeColor() const { return foreColor_; }
    void SetForeColor(TIpColor color);
    TIpColor BackColor() const { return backColor_; }
    void SetBackColor(TIpColor color);
    uint8_t CharSet() const { return charSet_; }
    void SetCharSet(uint8_t charSet);
    TIpColor DefForeColor() const { return defForeColor_; }
    // Cells holding the old default take the new one, scroll-back included.
    void SetDefForeColor(TIpColor color);
    TIpColor DefBackColor() const { return defBackColor_; }
    void SetDefBackColor(TIpColor color);
    uint8_t BlankChar() const { return blankChar_; }
    void SetBlankChar(uint8_t ch);

    // ---- modes ----
    bool AbsoluteAddressing() const { return absoluteAddressing_; }
    void SetAbsoluteAddressing(bool on) { absoluteAddressing_ = on; }
    bool AutoWrap() const { return autoWrap_; }
    void SetAutoWrap(bool on) { autoWrap_ = on; }
    bool DeferredWrap() const { return deferredWrap_; }
    void SetDeferredWrap(bool on) { deferredWrap_ = on; }
    bool InsertMode() const { return insertMode_; }
    void SetInsertMode(bool on) { insertMode_ = on; }
    bool NewLineMode() const { return newLineMode_; }
    void SetNewLineMode(bool on) { newLineMode_ = on; }

    // ---- reading for paint and selection: a screen row's first cell, the row's cells after it;
    // nullptr outside 1 - (SVRowCount - RowCount) .. RowCount ----
    const uint8_t* GetLineCharPtr(int32_t row) const { return RowPtr(kCharPlane, row); }
    const uint8_t* GetLineCharSetPtr(int32_t row) const { return RowPtr(kCharSetPlane, row); }
    const uint8_t* GetLineAttrPtr(int32_t row) const { return RowPtr(kAttrPlane, row); }
    const TIpColor* GetLineForeColorPtr(int32_t row) const;
    const TIpColor* GetLineBackColorPtr(int32_t row) const;
    // Every property of a row's cells at once, the row found once; false where the pointers above
    // are nullptr.
    bool GetLineCells(int32_t row, TIpLineCells& cells) const;
    // Lets the selection mark cells (the selected bit, and no other); row as above.
    uint8_t* GetLineAttrPtrForUpdate(int32_t row);
    // False while no cell, scroll-back included, can have the blink bit: cells take their attribute
    // only from the current one, so none blinks until a blinking attribute is set, and then any may
    // until every cell is blanked again with one that does not blink.
    bool MayHoldBlink() const { return mayHoldBlink_; }

    // The changed cells and whether the cursor moved since the last ClearDamage.
    TIpDamage Damage() const { return {hasInvalid_, invalid_, cursorMoved_, false}; }
    void ClearDamage()
    {
        hasInvalid_ = false;
        cursorMoved_ = false;
    }

    void SetOnScrollRows(TScrollRowsEvent handler) { onScrollRows_ = std::move(handler); }
    // The line attributes that say which rows are double size (the VT100 emulator's); nullptr: none.
    void SetLineAttrs(const TIpLineAttrArray* attrs) { lineAttrs_ = attrs; }
    // After the cursor row's line attribute changed: the cursor comes into the row's columns. The
    // cells beyond them (the right half of a row made double width) are kept out of sight, and come
    // back when the row is single width again.
    void FitCursorRow();
    void SetOnCursorMoved(TCursorMovedEvent handler) { onCursorMoved_ = std::move(handler); }

private:
    struct TKeepStorage
    {
    };
    // A new buffer on the planes of an old one.
    TIpTerminalBuffer(TIpTerminalBuffer& old, TKeepStorage);
    void StartPlanes();

    int32_t FirstScreenRow() const { return svRowCount_ - rowCount_; }
    int32_t ScreenRow(int32_t internalRow) const { return internalRow - FirstScreenRow() + 1; }
    int32_t RegionBottom() const { return regionTop_ + regionHeight_ - 1; }
    int32_t LastCol() const { return colCount_ - 1; }
    // Columns of an internal row, and the last column the cursor reaches on it (0-based).
    int32_t RowWidth(int32_t internalRow) const
    {
        bool half = lineAttrs_ != nullptr && lineAttrs_->AnySet() &&
                    lineAttrs_->GetAttr(ScreenRow(internalRow)) != kIpLineSingle;
        return half ? colCount_ / 2 : colCount_;
    }
    int32_t RowRightMargin(int32_t internalRow) const { return RowWidth(internalRow) - 1; }
    int32_t RightMargin() const { return RowRightMargin(cursorRow_); }
    // The internal row of a screen row (as GetLineCharPtr counts them); -1 outside the rows.
    int32_t InternalRow(int32_t row) const;
    const uint8_t* RowPtr(int32_t plane, int32_t row) const;

    void SetRegionActive(bool on);
    void SetDefaultTabs();
    void PlaceCursor(int32_t row, int32_t col);
    void NotifyCursor();
    void MarkChanged(int32_t leftCol, int32_t topRow, int32_t rightCol, int32_t bottomRow);
    void MarkScreenChanged();
    void FillCells(int32_t row, int32_t fromCol, int32_t toCol);
    void ScrollRegionUp();
    void ScrollRegionDown();

    // The cells: a plane for each of their properties, all with the same rows.
    enum : int32_t
    {
        kCharPlane,
        kCharSetPlane,
        kAttrPlane,
        kForeColorPlane,
        kBackColorPlane,
        kPlaneCount
    };
    TIpTerminalArray cells_{1, 1, 1, 4, 4};

    int32_t colCount_ = 80;
    int32_t rowCount_ = 24;
    int32_t svRowCount_ = 200;

    int32_t cursorRow_ = 0; // internal
    int32_t cursorCol_ = 0;
    bool cursorMoved_ = false;
    bool wrapPending_ = false;

    uint8_t attr_ = 0;
    bool mayHoldBlink_ = false;
    uint8_t charSet_ = 0;
    TIpColor foreColor_ = kIpSilver;
    TIpColor backColor_ = kIpBlack;
    uint8_t blankChar_ = ' ';
    uint8_t defAttr_ = 0;
    uint8_t defCharSet_ = 0;
    TIpColor defForeColor_ = kIpSilver;
    TIpColor defBackColor_ = kIpBlack;

    bool absoluteAddressing_ = true;
    bool autoWrap_ = true;
    bool deferredWrap_ = true;
    bool insertMode_ = false;
    bool newLineMode_ = false;
    bool regionActive_ = false;

    int32_t regionTop_ = 0; // internal
    int32_t regionHeight_ = 0;
    int32_t scrollTop_ = 0; // internal rows last given to SetScrollRegion
    int32_t scrollBottom_ = 0;

    // Stops for every column the line has had, and at least for a VT100's 132: a narrower screen
    // keeps the stops of the columns it hides for when they come back.
    TIpBitSet horzTabs_;
    int32_t tabCols_ = 0;
    TIpBitSet vertTabs_;

    bool hasInvalid_ = false;
    TIpRect invalid_;

    TScrollRowsEvent onScrollRows_;
    const TIpLineAttrArray* lineAttrs_ = nullptr;
    TCursorMovedEvent onCursorMoved_;
};
