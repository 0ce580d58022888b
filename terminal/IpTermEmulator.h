// The terminal emulators: a plain teletype and a VT100 with VT52 mode. Each owns its screen buffer,
// turns host bytes into buffer changes and typed keys into the bytes a terminal sends.
#pragma once

#include "terminal/IpCharMaps.h"
#include "terminal/IpTermBuffer.h"
#include "terminal/IpTermSite.h"
#include "terminal/IpUtils.h"
#include "terminal/IpVT100Parser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Keyboard state bits given to KeyDown.
constexpr uint8_t kIpShift = 1;
constexpr uint8_t kIpAlt = 2;
constexpr uint8_t kIpCtrl = 4;
// Bit 15 of a key code marks an auto-repeated key.
constexpr uint16_t kIpKeyRepeated = 0x8000;
// Windows virtual-key code of Num Lock.
constexpr uint16_t kIpVkNumLock = 0x90;

class TIpTerminalEmulator : public TIpBaseComponent
{
public:
    ~TIpTerminalEmulator() override;
    TIpTerminalEmulator(const TIpTerminalEmulator&) = delete;
    TIpTerminalEmulator& operator=(const TIpTerminalEmulator&) = delete;

    TIpTerminalBuffer& Buffer() { return buffer_; }
    const TIpTerminalBuffer& Buffer() const { return buffer_; }
    // "dumb" for the teletype, "vt100" for the VT100 emulator.
    const std::string& TelnetTermType() const { return telnetTermType_; }
    bool IsBuiltIn() const { return isBuiltIn_; }
    void SetIsBuiltIn(bool builtIn) { isBuiltIn_ = builtIn; }

    TIpTerminalSite* Terminal() const { return terminal_; }
    virtual void SetTerminal(TIpTerminalSite* terminal);
    void SetBell(TIpBell* bell) { bell_ = bell; }
    void SetKeyboardLamp(TIpKeyboardLamp* lamp) { lamp_ = lamp; }

    // What to paint: changed cells, a moved cursor, or the whole screen. Reading it changes nothing;
    // the painter calls ClearDamage once it has painted.
    TIpDamage Damage() const
    {
        TIpDamage damage = buffer_.Damage();
        damage.WholeScreen = fullRepaint_;
        return damage;
    }
    void ClearDamage()
    {
        buffer_.ClearDamage();
        fullRepaint_ = false;
    }
    // The whole screen is drawn at the next LazyPaint (the emulator sets it when colours change).
    bool FullRepaint() const { return fullRepaint_; }
    virtual void ClearScreen() {}
    virtual void ClearAll() {}
    // Back to the state of a newly built emulator (screen, scroll-back, sizes, colours, modes, parser)
    // without building one: the terminal, bell, lamp and loaded key and character-set tables stay.
    virtual void ResetToNew();
    // One typed byte to the host; shown locally first when echo is asked and the terminal is half duplex.
    virtual void SendChar(uint8_t ch, bool echo);
    // The keypad sends the key table's sequences in place of its digits (application keypad mode).
    virtual bool KeypadApplicationMode() const { return false; }
    // A held key repeats; off, its repeats send nothing (the host's auto-repeat mode).
    virtual bool KeysRepeat() const { return true; }
    virtual void PaintBlinking(TIpTerminalCanvas& canvas, bool visible);
    virtual bool HasBlinking() const { return false; }
    // key is a Windows virtual-key code; set to 0 when the emulator took the key.
    virtual void KeyDown(uint16_t& key, uint8_t shift);
    virtual void KeyPress(uint8_t& ch);
    // Drawing onto the terminal's canvas (IpTermPaint.cpp): the cells under the canvas's clip rectangle
    // (Paint) or only the Damage (LazyPaint, which leaves it for ClearDamage). Both draw runs of equal
    // colours, attributes and character set with one text output each.
    virtual bool LazyPaint(TIpTerminalCanvas& canvas);
    virtual void Paint(TIpTerminalCanvas& canvas);
    virtual void ProcessBlock(const uint8_t* data, size_t count);
    void ProcessBlock(std::string_view data)
    {
        ProcessBlock(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }

protected:
    friend class TIpTerminalSite;
    TIpTerminalEmulator();
    // A key's bytes in one write; the echo bytes are shown locally first on a half-duplex terminal.
    void SendText(std::string_view text, std::string_view echo);
    // An answer to a host query; dropped unless the terminal is the master terminal of a connection.
    void SendReply(std::string_view text);
    void Beep();
    // Hands the buffer's cursor moves to the terminal.
    void FollowBufferCursor();

    // The cursor as saved by DECSC: row 1, column 1, default colours until the first save.
    struct SavedCursor
    {
        uint8_t attr = 0;
        TIpColor backColor = kIpBlack;
        uint8_t charSet = 0;
        int32_t col = 1;
        TIpColor foreColor = kIpSilver;
        int32_t row = 1;
    };

    TIpTerminalBuffer buffer_;
    bool isBuiltIn_ = false;
    std::string telnetTermType_;
    TIpTerminalSite* terminal_ = nullptr;
    TIpBell* bell_ = nullptr;
    TIpKeyboardLamp* lamp_ = nullptr;
    SavedCursor savedCursor_;
    bool fullRepaint_ = false;
};

// A plain teletype: printable bytes, BEL, BS, HT, LF and CR.
class TIpTTYEmulator : public TIpTerminalEmulator
{
public:
    TIpTTYEmulator();
    void ClearScreen() override { buffer_.EraseScreen(); }
    void ClearAll() override { buffer_.ClearAll(); }
    void KeyPress(uint8_t& ch) override;
    void ProcessBlock(const uint8_t* data, size_t count) override;
    using TIpTerminalEmulator::ProcessBlock;
    bool LazyPaint(TIpTerminalCanvas& canvas) override;
    void Paint(TIpTerminalCanvas& canvas) override;

private:
    // The buffer takes the window's colours as its defaults; a change repaints everything.
    void FollowWindowColors();
    void DrawRow(TIpTerminalCanvas& canvas, const TIpPaintView& view, int32_t row, int32_t firstCol,
                 int32_t lastCol);
};

// Cells of one row whose attribute has the blink bit, first to last column (1-based, inclusive).
struct TIpBlinkRun
{
    int32_t Row = 0;
    int32_t FirstCol = 0;
    int32_t LastCol = 0;
    friend bool operator==(const TIpBlinkRun&, const TIpBlinkRun&) = default;
};

class TIpVT100Emulator : public TIpTerminalEmulator
{
public:
    TIpVT100Emulator();

    void ClearScreen() override { buffer_.EraseScreen(); }
    // Screen and scroll-back blank, every row single size again.
    void ClearAll() override;
    void ResetToNew() override;
    bool HasBlinking() const override { return !BlinkRuns().empty(); }
    void PaintBlinking(TIpTerminalCanvas& canvas, bool visible) override;
    bool LazyPaint(TIpTerminalCanvas& canvas) override;
    void Paint(TIpTerminalCanvas& canvas) override;
    void KeyDown(uint16_t& key, uint8_t shift) override;
    void KeyPress(uint8_t& ch) override;
    void ProcessBlock(const uint8_t* data, size_t count) override;
    using TIpTerminalEmulator::ProcessBlock;

    // Runs the parser's complete command.
    virtual void ExecuteCommand();
    // SGR 30-37 and 40-47; other codes do nothing.
    virtual void SelectForeColor(int32_t code);
    virtual void SelectBackColor(int32_t code);

    const std::string& Answerback() const { return answerback_; }
    void SetAnswerback(std::string_view text) { answerback_ = text; }
    bool DisplayUpperASCII() const { return displayUpperASCII_; }
    void SetDisplayUpperASCII(bool on) { displayUpperASCII_ = on; }
    bool IgnoreGraphicsFont() const { return ignoreGraphicsFont_; }
    void SetIgnoreGraphicsFont(bool on) { ignoreGraphicsFont_ = on; }
    // Bits 1, 2, 4, 8 for the lamps L1 to L4.
    uint8_t LEDs() const { return leds_; }

    bool AnsiMode() const { return ansiMode_; }
    bool CursorKeysApp() const { return cursorKeysApp_; }
    bool KeypadApp() const { return keypadApp_; }
    bool KeypadApplicationMode() const override { return keypadApp_; }
    bool KeysRepeat() const override { return autoRepeat_; }
    bool AutoRepeat() const { return autoRepeat_; }
    bool Columns132() const { return columns132_; }
    bool InsertMode() const { return insertMode_; }
    bool Interlace() const { return interlace_; }
    bool NewLineMode() const { return newLineMode_; }
    bool OriginMode() const { return originMode_; }
    bool ScreenReverse() const { return screenReverse_; }
    bool SmoothScroll() const { return smoothScroll_; }
    bool AutoWrap() const { return autoWrap_; }
    bool ShiftOut() const { return shiftOut_; }
    uint8_t G0Set() const { return g0Set_; }
    uint8_t G1Set() const { return g1Set_; }

    // The blinking cells of the displayed page, rebuilt when read after a received block changed cells
    // or the buffer's size or the displayed page changed (the window reads them at each blink).
    const std::vector<TIpBlinkRun>& BlinkRuns() const
    {
        if (!(CurrentBlinkPage() == blinkPage_))
            RebuildBlinkRuns();
        return blinkRuns_;
    }
    const TIpVT100Parser& Parser() const { return parser_; }
    const TIpKeyboardMapping& KeyMap() const { return keyMap_; }
    TIpCharSetMapping& CharSetMap() { return charSetMap_; }
    TIpLineAttrArray& LineAttrs() { return lineAttrs_; }

private:
    // The groups of ExecuteCommand, each for the commands its name says.
    void MoveCursor(TIpCommand command);
    void RunControl(TIpCommand command);
    void Edit(TIpCommand command);
    void SetStopsAndMargins(TIpCommand command);
    void SelectCharSet(TIpCommand command);
    void DesignateCharSet();
    void SetLineSize(TIpCommand command);
    void Report(TIpCommand command);
    void SetLamps(); // DECLL
    // SM and RM: each argument names one mode.
    void SetModes(bool on);
    void SetAnsiMode(int32_t mode, bool on);
    void SetDecMode(int32_t mode, bool on);
    void ApplyRendition(); // SGR
    void ResetTerminal();
    void SetColumns(int32_t columns);
    void SetLineAttr(uint8_t value);
    void SendKeyText(std::string_view text);
    // Scrolls and double-size rows of the buffer go to the line attributes.
    void FollowBufferRows();
    void RebuildBlinkRuns() const;
    // lineColumns: the columns are already columns of the row's own cells (on a double-size row a
    // window column shows half a cell). withText off paints the cells' background only.
    void DrawRow(TIpTerminalCanvas& canvas, const TIpPaintView& view, int32_t row, int32_t firstCol,
                 int32_t lastCol, bool lineColumns, bool withText);

    TIpVT100Parser parser_;
    TIpKeyboardMapping keyMap_;
    TIpCharSetMapping charSetMap_;
    TIpLineAttrArray lineAttrs_{buffer_};
    // A cache of the blinking cells, kept by RebuildBlinkRuns.
    mutable std::vector<TIpBlinkRun> blinkRuns_;
    struct BlinkPage
    {
        int32_t firstRow, rows, cols, totalRows;
        friend bool operator==(const BlinkPage&, const BlinkPage&) = default;
    };
    BlinkPage CurrentBlinkPage() const;
    mutable BlinkPage blinkPage_{};
    static constexpr std::string_view kDefaultAnswerback = "VT100term";
    std::string answerback_{kDefaultAnswerback};
    bool displayUpperASCII_ = false;
    bool ignoreGraphicsFont_ = false;
    uint8_t leds_ = 0;

    bool ansiMode_ = true;
    bool cursorKeysApp_ = false;
    bool keypadApp_ = false;
    bool autoRepeat_ = true;
    bool columns132_ = false;
    bool insertMode_ = false;
    bool interlace_ = false;
    bool newLineMode_ = false;
    bool originMode_ = false;
    bool screenReverse_ = false;
    bool smoothScroll_ = false;
    bool autoWrap_ = true;
    bool shiftOut_ = false;
    uint8_t g0Set_ = 0;
    uint8_t g1Set_ = 0;
};
