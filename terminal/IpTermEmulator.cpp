/*
 * Turns bytes from a host into operations on a TIpTerminalBuffer, and keys into bytes for the
 * host. The base emulator pairs with a TIpTerminalSite: each side keeps a link to the other,
 * cursor moves are passed on to the site, and output goes to the site's host link, or its reply
 * link for answers. In half duplex, what is sent is also fed back through ProcessBlock so that it
 * appears on the screen. TIpTTYEmulator acts on a handful of control bytes and writes everything
 * else. TIpVT100Emulator runs bytes through its parser, sends each command to a handler for its
 * kind, keeps its line attributes in step with the buffer's scrolling, caches the blinking cells
 * and turns keys into text through three lookups in its key map.
 */
#include "terminal/IpTermEmulator.h"

#include "common/OmbryStringManip.h"

#include <algorithm>
#include <cstdio>

// ---- TIpTerminalEmulator ----

TIpTerminalEmulator::TIpTerminalEmulator()
{
    // The buffer's ResetToNew drops its handlers, so this registration is repeated after every
    // reset. The handler captures this and forwards only while a site is paired.
    FollowBufferCursor();
}

void TIpTerminalEmulator::ResetToNew()
{
    buffer_.ResetToNew();
    // Restores the cursor handler that buffer_.ResetToNew has just removed.
    FollowBufferCursor();
    isBuiltIn_ = false;
    savedCursor_ = {};
    fullRepaint_ = false;
}

void TIpTerminalEmulator::FollowBufferCursor()
{
    buffer_.SetOnCursorMoved([this](TIpTerminalBuffer& sender, int32_t row, int32_t col) {
        if (terminal_ != nullptr)
            terminal_->CursorMoved(sender, row, col);
    });
}

TIpTerminalSite::~TIpTerminalSite()
{
    // Unpairs each emulator first, so an emulator destroyed later finds terminal_ null and never
    // reaches back into this site.
    for (TIpTerminalEmulator* emulator : emulators_)
        emulator->terminal_ = nullptr;
}

TIpTerminalEmulator::~TIpTerminalEmulator()
{
    if (TIpTerminalSite* terminal = terminal_) {
        // Leaves the site's list before EmulatorRemoved runs, and nulls terminal_ first, so any
        // call made during that notification sees this emulator as unpaired.
        std::erase(terminal->emulators_, this);
        terminal_ = nullptr;
        terminal->EmulatorRemoved(*this);
    }
}

void TIpTerminalEmulator::SetTerminal(TIpTerminalSite* terminal)
{
    // Pairing with the site it already has changes nothing and sends no notification.
    if (terminal == terminal_)
        return;
    // Pairing is mutual whichever side starts it: the old terminal lets go of this emulator and the
    // new one takes it up. The built-in emulator is the terminal's own and is never paired.
    if (TIpTerminalSite* old = terminal_) {
        std::erase(old->emulators_, this);
        terminal_ = nullptr;
        if (!isBuiltIn_)
            old->EmulatorRemoved(*this);
    }
    terminal_ = terminal;
    if (terminal_ != nullptr) {
        // The site's emulators_ list is updated here, on the emulator side, so both ends stay
        // consistent whichever side starts the pairing.
        terminal_->emulators_.push_back(this);
        if (!isBuiltIn_)
            terminal_->EmulatorAttached(*this);
    }
}

void TIpTerminalEmulator::SendChar(uint8_t ch, bool echo)
{
    if (terminal_ == nullptr)
        return;
    // The echo goes through ProcessBlock, which is virtual, so it is drawn exactly as host output
    // would be. The base ProcessBlock does nothing.
    if (echo && terminal_->HalfDuplex())
        ProcessBlock(&ch, 1);
    // The byte goes to the host even when it has been echoed, and it is dropped when the site has
    // no host link.
    if (TIpHostLink* link = terminal_->HostLink())
        link->WriteChar(ch);
}

void TIpTerminalEmulator::SendText(std::string_view text, std::string_view echo)
{
    if (terminal_ == nullptr)
        return;
    // The echo may differ from the text sent. SendKeyText passes the bytes of an escape sequence
    // in text but keeps them out of echo.
    if (!echo.empty() && terminal_->HalfDuplex())
        ProcessBlock(echo);
    // An empty text is never written to the link.
    if (TIpHostLink* link = terminal_->HostLink(); link != nullptr && !text.empty())
        link->Write(text);
}

// The base emulator does nothing for blinking, keys, paint or host data, and LazyPaint returns
// false.
void TIpTerminalEmulator::PaintBlinking(TIpTerminalCanvas&, bool) {}
void TIpTerminalEmulator::KeyDown(uint16_t&, uint8_t) {}
void TIpTerminalEmulator::KeyPress(uint8_t&) {}
bool TIpTerminalEmulator::LazyPaint(TIpTerminalCanvas&)
{
    return false;
}
void TIpTerminalEmulator::Paint(TIpTerminalCanvas&) {}
void TIpTerminalEmulator::ProcessBlock(const uint8_t*, size_t) {}

void TIpTerminalEmulator::SendReply(std::string_view text)
{
    if (terminal_ == nullptr)
        return;
    // Answers to host queries use the reply link, not the host link that SendChar and SendText
    // use.
    if (TIpHostLink* link = terminal_->ReplyLink())
        link->Write(text);
}

void TIpTerminalEmulator::Beep()
{
    if (bell_ != nullptr)
        bell_->Beep();
}

// ---- TIpTTYEmulator ----

TIpTTYEmulator::TIpTTYEmulator()
{
    telnetTermType_ = "dumb";
}

void TIpTTYEmulator::KeyPress(uint8_t& ch)
{
    // Backspace is sent as 0x7F, and that same byte is what the local echo shows.
    if (ch == 0x08)
        ch = 0x7F;
    SendChar(ch, true);
}

void TIpTTYEmulator::ProcessBlock(const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t ch = data[i];
        // Every byte from 0x20 up, the high bytes included, counts as printable.
        if (ch >= 0x20) {
            // A run of printable bytes is written as one piece per row.
            size_t end = i + 1 + LengthBeforeControl(data + i + 1, count - i - 1);
            buffer_.WriteChars(data + i, end - i);
            i = end - 1;
            continue;
        }
        switch (ch) {
        case 0x07:
            Beep();
            break;
        case 0x08:
            buffer_.Backspace();
            break;
        case 0x09:
            buffer_.HorzTab();
            break;
        case 0x0A:
            buffer_.LineFeed();
            break;
        case 0x0D:
            buffer_.CarriageReturn();
            break;
        // Any other control byte is dropped.
        default:
            break;
        }
    }
}

// ---- TIpVT100Emulator ----

namespace {

// What bytes 0xB0 .. 0xDA (the PC's box characters) are shown as in the line-drawing set.
constexpr char kLineDrawSubstitutes[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

// Red in the low byte: black, red, green, yellow, blue, magenta, cyan, white.
constexpr TIpColor kBasicColors[8] = {0x000000, 0x000080, 0x008000, 0x008080,
                                      0x800000, 0x800080, 0x808000, 0xC0C0C0};

// Counts for moves: 0 means 1. The buffer makes any count one move, stopped at the margins.
int32_t MoveCount(int32_t n)
{
    // Only 0 is changed. Callers reject negative counts before calling this.
    return n == 0 ? 1 : n;
}

// Rows and columns in cursor addressing: 0 means 1.
int32_t Position(int32_t n)
{
    // For example, ESC [ 0 ; 5 H places the cursor at row 1, column 5.
    return n < 1 ? 1 : n;
}

} // namespace

TIpVT100Emulator::TIpVT100Emulator()
{
    telnetTermType_ = "vt100";
    // The key map and the character-set map come from the built-in tables. The key map is used
    // three times for each key in KeyDown.
    keyMap_.LoadFromRes(BuiltInTables(), "IPVT100KeyMap");
    charSetMap_.LoadFromRes(BuiltInTables(), "IPVT100CharSet");
    FollowBufferRows();
}

void TIpVT100Emulator::FollowBufferRows()
{
    // The double-size marks move with the rows the buffer scrolls, so a double-width row keeps its
    // mark when its text moves. The buffer's ResetToNew drops this handler, which is why
    // ResetToNew calls FollowBufferRows again.
    buffer_.SetOnScrollRows([this](TIpTerminalBuffer&, int32_t count, int32_t top, int32_t bottom) {
        lineAttrs_.Scroll(count, top, bottom);
    });
    // Passes a pointer to the emulator's own lineAttrs_, so the buffer's RowWidth halves the
    // columns of rows marked double.
    buffer_.SetLineAttrs(&lineAttrs_);
}

void TIpVT100Emulator::ResetToNew()
{
    // The host's reset sets the modes, run on the new buffer so that it blanks none of the old rows;
    // the modes that would act on the screen or the window are cleared first, as a new buffer has them.
    columns132_ = false;
    originMode_ = false;
    screenReverse_ = false;
    TIpTerminalEmulator::ResetToNew();
    // Must come after the base ResetToNew: the buffer has just lost both its scroll handler and
    // its line-attribute pointer.
    FollowBufferRows();
    ResetTerminal();
    parser_ = TIpVT100Parser();
    blinkRuns_.clear();
    blinkPage_ = {};
    answerback_ = kDefaultAnswerback;
    displayUpperASCII_ = false;
    ignoreGraphicsFont_ = false;
    leds_ = 0;
}

void TIpVT100Emulator::ClearAll()
{
    // The line attributes are cleared as well, so no blank row stays marked double size.
    buffer_.ClearAll();
    lineAttrs_.ClearAll();
}

void TIpVT100Emulator::ProcessBlock(const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Runs of plain text skip the per-byte path.
        if (size_t run = parser_.TakePrintableRun(data + i, count - i)) {
            buffer_.WriteChars(data + i, run);
            i += run - 1;
            continue;
        }
        // So do whole control sequences.
        uint8_t ch = data[i];
        TIpParseResult sequenceResult = TIpParseResult::Ignore;
        if (ch == 0x1B) {
            // A return of 0 means no whole sequence was taken here, and the ESC goes through
            // ProcessChar one byte at a time instead.
            if (size_t taken = parser_.TakeControlSequence(data + i, count - i, sequenceResult)) {
                if (sequenceResult == TIpParseResult::Command)
                    ExecuteCommand();
                i += taken - 1;
                continue;
            }
        }
        switch (parser_.ProcessChar(ch)) {
        case TIpParseResult::Printable:
            buffer_.WriteChar(ch);
            break;
        case TIpParseResult::PrintableHigh:
            if (displayUpperASCII_) {
                buffer_.WriteChar(ch);
            } else if (ch >= 0xB0 && ch <= 0xDA) {
                uint8_t charSet = buffer_.CharSet();
                // The character set is switched only for this one cell and restored straight
                // after, so the text that follows keeps the host's set.
                buffer_.SetCharSet(kIpCharSetLineDraw);
                buffer_.WriteChar(static_cast<uint8_t>(kLineDrawSubstitutes[ch - 0xB0]));
                buffer_.SetCharSet(charSet);
            }
            break;
        case TIpParseResult::Command:
            ExecuteCommand();
            break;
        default:
            break;
        }
    }
    // Damage covers everything since the painter's last ClearDamage, not only this block, so the
    // page is also dropped while earlier changes are still unpainted.
    if (buffer_.Damage().Cells)
        blinkPage_ = {}; // no page: the blinking cells are looked for again when next asked for
}

TIpVT100Emulator::BlinkPage TIpVT100Emulator::CurrentBlinkPage() const
{
    // Records what the runs are being found for: the first displayed row (1 when unpaired), then
    // the screen rows, columns and total rows.
    return {terminal_ != nullptr ? terminal_->FirstDisplayedRow() : 1, buffer_.RowCount(), buffer_.ColCount(),
            buffer_.SVRowCount()};
}

void TIpVT100Emulator::RebuildBlinkRuns() const
{
    blinkRuns_.clear();
    // The page is stored even when the search is skipped below, so an empty run list is still
    // recorded against the current page.
    blinkPage_ = CurrentBlinkPage();
    if (!buffer_.MayHoldBlink())
        return;
    int32_t first = blinkPage_.firstRow;
    // The displayed rows can be scroll-back rows (0 and below). GetLineAttrPtr returns nullptr for
    // rows outside the buffer, and those are skipped.
    for (int32_t row = first; row < first + buffer_.RowCount(); ++row) {
        const uint8_t* attrs = buffer_.GetLineAttrPtr(row);
        if (attrs == nullptr)
            continue;
        // Only the columns the row shows are searched, so the hidden right half of a double-width
        // row never adds runs.
        const int32_t cols = buffer_.LineColCount(row);
        // Most rows have no blinking cell: the first search finds none.
        for (int32_t start = FindByteWithBit(attrs, cols, kIpAttrBlink, true); start < cols;) {
            // end is 0-based and one past the run, so it is also the run's last column counted
            // from 1. For example, blinking cells at 0-based 3..5 give start 3 and end 6, which is
            // stored as columns 4 to 6.
            const int32_t end = start + FindByteWithBit(attrs + start, cols - start, kIpAttrBlink, false);
            blinkRuns_.push_back({row, start + 1, end});
            start = end + FindByteWithBit(attrs + end, cols - end, kIpAttrBlink, true);
        }
    }
}

void TIpVT100Emulator::SetColumns(int32_t columns)
{
    // The text stays, but every line is single width again, so a double-width row keeps no half of
    // its text out of sight.
    lineAttrs_.ClearAll();
    // When paired, the site applies the count to this buffer. Unpaired, the buffer takes it
    // directly. Only 80 and 132 reach this method.
    if (terminal_ != nullptr)
        terminal_->SetColumns(buffer_, columns);
    else
        buffer_.tbSetColCount(columns);
}

void TIpVT100Emulator::SetLineAttr(uint8_t value)
{
    // The screen row whatever the addressing, so origin mode marks the row the cursor is on.
    int32_t row = buffer_.CursorScreenRow();
    lineAttrs_.SetAttr(row, value);
    // Needed after SetAttr because RowWidth reads lineAttrs_. It pulls a cursor that is past the
    // new half width back into the row.
    buffer_.FitCursorRow();
    // The cells themselves have not changed, so the buffer's damage does not cover the row. The
    // site is told directly that the row must be redrawn.
    if (terminal_ != nullptr)
        terminal_->InvalidateRow(row);
}

void TIpVT100Emulator::ExecuteCommand()
{
    using enum TIpCommand;
    const TIpCommand command = parser_.Command();
    // Each handler reads its own arguments from parser_. The commands grouped here share one
    // handler.
    switch (command) {
    case CursorPosition:
    case CursorUp:
    case CursorDown:
    case CursorForward:
    case CursorBackward:
    case Index:
    case ReverseIndex:
    case NextLine:
    case SaveCursor:
    case RestoreCursor:
        MoveCursor(command);
        break;
    case Backspace:
    case HorizontalTab:
    case LineFeed:
    case VerticalTab:
    case CarriageReturn:
    case Bell:
        RunControl(command);
        break;
    case EraseInDisplay:
    case EraseInLine:
    case EraseChars:
    case DeleteChars:
    case InsertChars:
    case DeleteLines:
    case InsertLines:
    case ScreenAlignment:
        Edit(command);
        break;
    case SetTabStop:
    case ClearTabStop:
    case SetScrollRegion:
        SetStopsAndMargins(command);
        break;
    case SetMode:
    case ResetMode:
        SetModes(command == SetMode);
        break;
    case SelectGraphicRendition:
        ApplyRendition();
        break;
    case ShiftOut:
    case ShiftIn:
    case DesignateCharSet:
        SelectCharSet(command);
        break;
    case DoubleHeightLine:
    case DoubleWidthLine:
    case SingleWidthLine:
        SetLineSize(command);
        break;
    case DeviceStatusReport:
    case DeviceAttributes:
    case RequestTerminalParameters:
    case Enquiry:
        Report(command);
        break;
    case Reset:
        ResetTerminal();
        break;
    case LoadLeds:
        SetLamps();
        break;
    case None:
    case Print:
    case InvokeTest:
        break;
    }
}

void TIpVT100Emulator::MoveCursor(TIpCommand command)
{
    const int32_t argc = parser_.ArgCount();
    const int32_t first = parser_.Argument(0);
    switch (command) {
    case TIpCommand::CursorPosition:
        // Acts only when ParameterPlaces reports 2. Each of the two values is then raised to at
        // least 1.
        if (parser_.ParameterPlaces() == 2)
            buffer_.SetCursorPosition(Position(parser_.Parameter(0)), Position(parser_.Parameter(1)));
        break;
    case TIpCommand::CursorUp:
        // The move happens only with exactly one non-negative argument. It never scrolls or wraps,
        // and the buffer stops it at the margins.
        if (argc == 1 && first >= 0)
            buffer_.MoveCursorUp(false, MoveCount(first));
        break;
    case TIpCommand::CursorDown:
        if (argc == 1 && first >= 0)
            buffer_.MoveCursorDown(false, MoveCount(first));
        break;
    case TIpCommand::CursorForward:
        if (argc == 1 && first >= 0)
            buffer_.MoveCursorRight(false, false, MoveCount(first));
        break;
    case TIpCommand::CursorBackward:
        if (argc == 1 && first >= 0)
            buffer_.MoveCursorLeft(false, false, MoveCount(first));
        break;
    case TIpCommand::Index:
        // Count 1 with scrolling on, so at the bottom margin the region scrolls instead of the
        // cursor stopping.
        buffer_.MoveCursorDown(true);
        break;
    case TIpCommand::ReverseIndex:
        buffer_.MoveCursorUp(true);
        break;
    case TIpCommand::NextLine:
        buffer_.LineFeed();
        // The CR is left out in new-line mode. SetAnsiMode gives the buffer that mode as well.
        if (!newLineMode_)
            buffer_.CarriageReturn();
        break;
    case TIpCommand::SaveCursor:
        // Row and column are taken as the current addressing counts them, so a restore made under
        // the same origin mode returns to the same place.
        savedCursor_ = {buffer_.Attr(),      buffer_.BackColor(), buffer_.CharSet(),
                        buffer_.CursorCol(), buffer_.ForeColor(), buffer_.CursorRow()};
        break;
    case TIpCommand::RestoreCursor:
        buffer_.SetAttr(savedCursor_.attr);
        buffer_.SetBackColor(savedCursor_.backColor);
        buffer_.SetCharSet(savedCursor_.charSet);
        buffer_.SetForeColor(savedCursor_.foreColor);
        // The row first: the column is kept within that row, which may be double width.
        buffer_.SetCursorRow(savedCursor_.row);
        buffer_.SetCursorCol(savedCursor_.col);
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::RunControl(TIpCommand command)
{
    const int32_t argc = parser_.ArgCount();
    const int32_t first = parser_.Argument(0);
    switch (command) {
    case TIpCommand::Backspace:
        buffer_.Backspace();
        break;
    case TIpCommand::HorizontalTab:
        // The repeat count is capped at the column count, so a huge argument cannot loop for long.
        // A count of 0 or less does nothing. For example, 3 gives three tabs.
        if (argc == 1)
            for (int32_t i = std::min(first, buffer_.ColCount()); i > 0; --i)
                buffer_.HorzTab();
        break;
    case TIpCommand::LineFeed:
        buffer_.LineFeed();
        break;
    case TIpCommand::VerticalTab:
        if (argc == 1)
            for (int32_t i = std::min(first, buffer_.RowCount()); i > 0; --i)
                buffer_.VertTab();
        break;
    case TIpCommand::CarriageReturn:
        buffer_.CarriageReturn();
        break;
    case TIpCommand::Bell:
        Beep();
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::Edit(TIpCommand command)
{
    const int32_t argc = parser_.ArgCount();
    const int32_t first = parser_.Argument(0);
    switch (command) {
    case TIpCommand::EraseInDisplay:
        if (argc != 1)
            break;
        // With exactly one argument, 0 erases from the cursor to the end of the screen, 1 from the
        // start of the screen to the cursor, and 2 the whole screen. Any other value is ignored.
        if (first == 0)
            buffer_.EraseToEOW();
        else if (first == 1)
            buffer_.EraseFromBOW();
        else if (first == 2)
            buffer_.EraseScreen();
        break;
    case TIpCommand::EraseInLine:
        if (argc != 1)
            break;
        if (first == 0)
            buffer_.EraseToEOL();
        else if (first == 1)
            buffer_.EraseFromBOL();
        else if (first == 2)
            buffer_.EraseLine();
        break;
    case TIpCommand::EraseChars:
        // The argument is passed on unchanged, 0 included.
        buffer_.EraseChars(first);
        break;
    case TIpCommand::DeleteChars:
        buffer_.DeleteChars(first);
        break;
    case TIpCommand::InsertChars:
        buffer_.InsertChars(first);
        break;
    case TIpCommand::DeleteLines:
        buffer_.DeleteLines(first);
        break;
    case TIpCommand::InsertLines:
        buffer_.InsertLines(first);
        break;
    case TIpCommand::ScreenAlignment: {
        uint8_t blank = buffer_.BlankChar();
        // Fills the screen with 'E' by making 'E' the blank for a moment. The old blank is put
        // back so that later erasing fills with it again.
        buffer_.SetBlankChar('E');
        buffer_.EraseScreen();
        buffer_.SetBlankChar(blank);
        break;
    }
    default:
        break;
    }
}

void TIpVT100Emulator::SetStopsAndMargins(TIpCommand command)
{
    const int32_t first = parser_.Argument(0);
    switch (command) {
    case TIpCommand::SetTabStop:
        buffer_.SetHorzTab();
        break;
    case TIpCommand::ClearTabStop:
        // 0 clears the stop at the cursor's column and 3 clears every stop. Other values are
        // ignored.
        if (first == 0)
            buffer_.ClearHorzTab();
        else if (first == 3)
            buffer_.ClearAllHorzTabs();
        break;
    case TIpCommand::SetScrollRegion: {
        int32_t top = parser_.Parameter(0) < 1 ? 1 : parser_.Parameter(0);
        // A missing or zero bottom means the last screen row. For example, ESC [ 5 r on 24 rows
        // gives top 5 and bottom 24. The buffer clamps the result and ignores a top that is not
        // above its bottom.
        int32_t bottom = parser_.ParameterPlaces() < 2 || parser_.Parameter(1) < 1 ? buffer_.RowCount()
                                                                                   : parser_.Parameter(1);
        buffer_.SetScrollRegion(top, bottom);
        break;
    }
    default:
        break;
    }
}

void TIpVT100Emulator::SelectCharSet(TIpCommand command)
{
    switch (command) {
    case TIpCommand::ShiftOut:
        shiftOut_ = true;
        // With ansiMode_ on, SO and SI select the sets designated as G1 and G0. With it off, they
        // always select line drawing and US ASCII.
        buffer_.SetCharSet(ansiMode_ ? g1Set_ : kIpCharSetLineDraw);
        break;
    case TIpCommand::ShiftIn:
        shiftOut_ = false;
        buffer_.SetCharSet(ansiMode_ ? g0Set_ : kIpCharSetUSASCII);
        break;
    case TIpCommand::DesignateCharSet:
        DesignateCharSet();
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::DesignateCharSet()
{
    // Needs two arguments: which set, then the character-set code. 'A', 'B' and the parser's codes
    // 0, 1 and 2 are the only codes accepted.
    if (parser_.ArgCount() != 2)
        return;
    int32_t id = -1;
    switch (parser_.Argument(1)) {
    case 0:
        id = kIpCharSetLineDraw;
        break;
    case 1:
        id = kIpCharSetROM1;
        break;
    case 2:
        id = kIpCharSetROM2;
        break;
    case 'A':
        id = kIpCharSetUK;
        break;
    case 'B':
        id = kIpCharSetUSASCII;
        break;
    default:
        break;
    }
    if (id < 0)
        return;
    const int32_t which = parser_.Argument(0);
    if (which == 0) {
        g0Set_ = static_cast<uint8_t>(id);
        // The buffer changes only when the designated set is the one now shifted in. Otherwise the
        // new id waits for the next SO or SI.
        if (!shiftOut_)
            buffer_.SetCharSet(g0Set_);
    } else if (which == 1) {
        g1Set_ = static_cast<uint8_t>(id);
        if (shiftOut_)
            buffer_.SetCharSet(g1Set_);
    }
}

void TIpVT100Emulator::SetLineSize(TIpCommand command)
{
    switch (command) {
    case TIpCommand::DoubleHeightLine:
        if (parser_.ArgCount() == 1)
            SetLineAttr(parser_.Argument(0) == 0 ? kIpLineDoubleTop : kIpLineDoubleBottom);
        break;
    case TIpCommand::DoubleWidthLine:
        SetLineAttr(kIpLineDoubleWidth);
        break;
    case TIpCommand::SingleWidthLine:
        SetLineAttr(kIpLineSingle);
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::Report(TIpCommand command)
{
    const int32_t argc = parser_.ArgCount();
    const int32_t first = parser_.Argument(0);
    switch (command) {
    case TIpCommand::DeviceStatusReport:
        if (argc == 1 && first == 5) {
            SendReply("\033[0n");
        } else if (argc == 1 && first == 6) {
            char reply[32];
            // Row and column come from the current addressing, so in origin mode the row counts
            // from the region's top. 32 bytes hold two full int32 values plus the five other
            // characters.
            std::snprintf(reply, sizeof reply, "\033[%d;%dR", buffer_.CursorRow(), buffer_.CursorCol());
            SendReply(reply);
        }
        break;
    case TIpCommand::DeviceAttributes:
        if (argc == 1 && first == 0)
            SendReply("\033[?1;0c");
        else if (argc == 1 && first == 52)
            SendReply("\033/Z");
        break;
    case TIpCommand::RequestTerminalParameters: {
        // With no argument, or with several, the request is 1. Otherwise the request is clamped to
        // 0 .. 1, so the first field of the reply is 2 or 3.
        int32_t request = argc != 1 ? 1 : Clamp(first, 0, 1);
        char reply[48];
        std::snprintf(reply, sizeof reply, "\033[%d;%d;%d;%d;%d;%d;%dx", request + 2, 1, 1, 120, 120, 1, 0);
        SendReply(reply);
        break;
    }
    case TIpCommand::Enquiry:
        SendReply(answerback_);
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::SetLamps()
{
    for (int32_t i = 0; i < parser_.ArgCount(); ++i) {
        int32_t lamp = parser_.Argument(i);
        // The parameters are taken in order. 0 turns every lamp off and 1 .. 4 set bits 0 .. 3.
        // For example, 0;1;3 leaves leds_ at 0x05. Other values are ignored.
        if (lamp == 0)
            leds_ = 0;
        else if (lamp >= 1 && lamp <= 4)
            leds_ |= static_cast<uint8_t>(1u << (lamp - 1));
    }
}

void TIpVT100Emulator::SetModes(bool on)
{
    // Each parameter names one mode: ESC [ 4 ; 20 h sets two, ESC [ ? 6 ; 5 ; 3 l resets three. ESC =
    // and ESC > name none: theirs is the keypad's.
    const int32_t argc = parser_.ArgCount();
    const bool dec = parser_.Private();
    // Checked before the loop. When the parser reports keypad mode, only keypadApp_ changes,
    // whatever the argument count.
    if (parser_.KeypadMode())
        keypadApp_ = on;
    for (int32_t i = 0; i < argc; ++i) {
        if (dec)
            SetDecMode(parser_.Argument(i), on);
        else
            SetAnsiMode(parser_.Argument(i), on);
    }
}

void TIpVT100Emulator::SetAnsiMode(int32_t mode, bool on)
{
    switch (mode) {
    case 4:
        // The emulator keeps its own copy of each mode next to the buffer's. KeyPress and
        // SendKeyText read newLineMode_.
        insertMode_ = on;
        buffer_.SetInsertMode(on);
        break;
    case 20:
        newLineMode_ = on;
        buffer_.SetNewLineMode(on);
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::SetDecMode(int32_t mode, bool on)
{
    switch (mode) {
    case 1:
        cursorKeysApp_ = on;
        break;
    case 2:
        ansiMode_ = on;
        break;
    case 3:
        // Acts only on a change, because SetColumns also clears every line attribute.
        if (columns132_ != on) {
            columns132_ = on;
            SetColumns(on ? 132 : 80);
        }
        break;
    case 4:
        smoothScroll_ = on;
        break;
    case 5:
        if (screenReverse_ != on) {
            screenReverse_ = on;
            // Reverse video changes how every cell is drawn but no cell itself, so a full repaint
            // is requested.
            fullRepaint_ = true;
        }
        break;
    case 6:
        if (originMode_ != on) {
            originMode_ = on;
            // Origin mode is the buffer's absolute addressing turned off. Cursor rows then count
            // from the region's top.
            buffer_.SetAbsoluteAddressing(!on);
        }
        break;
    case 7:
        autoWrap_ = on;
        buffer_.SetAutoWrap(on);
        break;
    case 8:
        // Modes 1, 2, 4, 8 and 9 are only stored. KeyDown reads autoRepeat_, cursorKeysApp_ and
        // ansiMode_.
        autoRepeat_ = on;
        break;
    case 9:
        interlace_ = on;
        break;
    default:
        break;
    }
}

void TIpVT100Emulator::ApplyRendition()
{
    for (int32_t i = 0; i < parser_.ArgCount(); ++i) {
        int32_t code = parser_.Argument(i);
        // The attribute is read again for each parameter, so 1;4 leaves both bold and underline
        // set.
        uint8_t attr = buffer_.Attr();
        switch (code) {
        case 0:
            buffer_.SetAttr(0);
            buffer_.SetForeColor(buffer_.DefForeColor());
            buffer_.SetBackColor(buffer_.DefBackColor());
            break;
        case 1:
            buffer_.SetAttr(attr | kIpAttrBold);
            break;
        case 4:
            buffer_.SetAttr(attr | kIpAttrUnderline);
            break;
        case 5:
            buffer_.SetAttr(attr | kIpAttrBlink);
            break;
        case 7:
            buffer_.SetAttr(attr | kIpAttrReverse);
            break;
        case 8:
            buffer_.SetAttr(attr | kIpAttrInvisible);
            break;
        case 22:
            buffer_.SetAttr(attr & ~kIpAttrBold);
            break;
        case 24:
            buffer_.SetAttr(attr & ~kIpAttrUnderline);
            break;
        case 25:
            buffer_.SetAttr(attr & ~kIpAttrBlink);
            break;
        case 27:
            buffer_.SetAttr(attr & ~kIpAttrReverse);
            break;
        case 28:
            buffer_.SetAttr(attr & ~kIpAttrInvisible);
            break;
        default:
            if (code >= 30 && code <= 37)
                SelectForeColor(code);
            else if (code >= 40 && code <= 47)
                SelectBackColor(code);
            break;
        }
    }
}

void TIpVT100Emulator::SelectForeColor(int32_t code)
{
    // The range check keeps the table index between 0 and 7 for any caller.
    if (code >= 30 && code <= 37)
        buffer_.SetForeColor(kBasicColors[code % 10]);
}

void TIpVT100Emulator::SelectBackColor(int32_t code)
{
    if (code >= 40 && code <= 47)
        buffer_.SetBackColor(kBasicColors[code % 10]);
}

void TIpVT100Emulator::ResetTerminal()
{
    // The buffer resets first, and the emulator's modes are brought back to their start values
    // after it.
    buffer_.Reset();
    lineAttrs_.ClearAll(); // double-size lines do not survive a reset
    ansiMode_ = true;
    cursorKeysApp_ = false;
    keypadApp_ = false;
    autoRepeat_ = true;
    // Only a change of width goes through SetColumns, so a reset at 80 columns leaves the window
    // alone.
    if (columns132_) {
        columns132_ = false;
        SetColumns(80);
    }
    insertMode_ = false;
    interlace_ = false;
    newLineMode_ = false;
    if (originMode_) {
        originMode_ = false;
        buffer_.SetAbsoluteAddressing(true);
    }
    if (screenReverse_) {
        screenReverse_ = false;
        fullRepaint_ = true;
    }
    smoothScroll_ = false;
    autoWrap_ = true;
    shiftOut_ = false;
    // 0 is kIpCharSetUSASCII for both G0 and G1.
    g0Set_ = 0;
    g1Set_ = 0;
}

void TIpVT100Emulator::KeyPress(uint8_t& ch)
{
    SendChar(ch, true);
    // In new-line mode Return also sends LF, and both bytes are echoed.
    if (ch == 0x0D && newLineMode_)
        SendChar(0x0A, true);
}

void TIpVT100Emulator::KeyDown(uint16_t& key, uint8_t shift)
{
    // A repeated key is swallowed when auto-repeat is off. Setting key to 0 marks the key as used
    // here, as it does after text is sent.
    if (key & kIpKeyRepeated) {
        if (!autoRepeat_) {
            key = 0;
            return;
        }
        key &= static_cast<uint16_t>(~kIpKeyRepeated);
    }
    char code[8];
    // The code is formatted as the text \x followed by two hex digits, and that text is the key
    // map's first lookup key.
    std::snprintf(code, sizeof code, "\\x%02X", key & 0xFF);
    if (key > 0xFF)
        return; // no virtual-key code above 0xFF
    std::string name = keyMap_.Get(code);
    if (name.empty())
        return;
    // The modifiers are added innermost first, so Shift with Ctrl on a key named n looks up
    // "shift+ctrl+n".
    if (shift & kIpAlt)
        name = "alt+" + name;
    if (shift & kIpCtrl)
        name = "ctrl+" + name;
    if (shift & kIpShift)
        name = "shift+" + name;
    std::string decKey = keyMap_.Get(name);
    if (decKey.empty())
        return;
    // The final 'c' or 'k' stands for the mode. Cursor keys become 0 with ansiMode_ off, 1
    // normally and 2 in application mode. Keypad keys become 3 or 4 with ansiMode_ off and 5 or 6
    // with it on, the higher digit in application mode.
    if (decKey.back() == 'c')
        decKey.back() = !ansiMode_ ? '0' : cursorKeysApp_ ? '2' : '1';
    else if (decKey.back() == 'k')
        decKey.back() = !ansiMode_ ? (keypadApp_ ? '4' : '3') : (keypadApp_ ? '6' : '5');
    std::string text = keyMap_.Get(decKey);
    if (text.empty())
        return;
    SendKeyText(text);
    key = 0;
    // Only when the key has been sent and its code text is \x90 does the lamp's NumLock toggle.
    if (code == std::string("\\x90") && lamp_ != nullptr)
        lamp_->ToggleNumLock();
}

void TIpVT100Emulator::SendKeyText(std::string_view text)
{
    // A key's bytes leave together, so that no host sees an escape sequence arrive in pieces.
    std::string out, echo;
    // Once an ESC has been added, nothing after it in this key's text is echoed, and the ESC
    // itself never is. For example, \e[A sends ESC [ A and echoes nothing.
    bool escaped = false;
    auto send = [&](uint8_t ch, bool echoed) {
        out += static_cast<char>(ch);
        if (echoed)
            echo += static_cast<char>(ch);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that is the last character is sent and echoed as it is.
        if (c != '\\' || i + 1 >= text.size()) {
            send(static_cast<uint8_t>(c), !escaped);
            continue;
        }
        char next = text[++i];
        if (next == 'e') {
            send(0x1B, false);
            escaped = true;
        } else if (next == 'x') {
            int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            // A missing or non-hex digit sends '?'. i then moves past the two digits, but never
            // beyond the text's last character.
            uint8_t value = high < 0 || low < 0 ? '?' : static_cast<uint8_t>(high * 16 + low);
            i = std::min(i + 2, text.size() - 1);
            if (value == 0x0D) {
                // A CR written as \x0D is echoed even after an escape, and it is followed by LF in
                // new-line mode. For example, ab\x0D sends a, b, CR and LF.
                send(0x0D, true);
                if (newLineMode_)
                    send(0x0A, true);
            } else if (value == 0x1B) {
                send(0x1B, false);
                escaped = true;
            } else {
                send(value, !escaped);
            }
        } else {
            // Any other escaped character is sent as the backslash and the character, both echoed.
            send('\\', true);
            send(static_cast<uint8_t>(next), true);
        }
    }
    SendText(out, echo);
}
