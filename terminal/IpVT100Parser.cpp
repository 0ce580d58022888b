/*
 * Turns terminal input into commands one byte at a time: ProcessChar returns Printable, Pending,
 * Command or Ignore, and a finished command stays readable until the next byte arrives. Control
 * bytes are taken in any state. They save the sequence they interrupted, and ProcessChar resumes
 * it on the next byte. CSI sequences are collected until their final byte, then CSIFinal parses
 * their parameters and CSICommand names the command and fills in defaults. VT52 mode replaces the
 * escape table and is switched by ESC [ ? 2 l and ESC <. TakeControlSequence and
 * PrintableRunLength take whole runs of bytes at once.
 */
#include "terminal/IpVT100Parser.h"

#include <algorithm>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The base parser's defaults: no arguments, no sequence text, and every byte ignored.
int32_t TIpTerminalParser::Argument(int32_t) const
{
    return 0;
}
std::string TIpTerminalParser::SequenceText() const
{
    return {};
}
TIpParseResult TIpTerminalParser::ProcessChar(uint8_t)
{
    return TIpParseResult::Ignore;
}
void TIpTerminalParser::Clear() {}

// Room for 16 arguments to start; GrowArgs widens it.
TIpVT100Parser::TIpVT100Parser() : args_(16, 0) {}

std::string TIpVT100Parser::SequenceText() const
{
    // Text only while a command is set; a shown character counts, since it sets Print.
    return command_ != TIpCommand::None ? std::string(sequence_.Text()) : std::string();
}

void TIpVT100Parser::Clear()
{
    sequence_.Clear();
    command_ = TIpCommand::None;
    // Zeroes only the argument slots in use before the count is cleared.
    std::fill(args_.begin(), args_.begin() + argCount_, 0);
    ClearArgs();
}

void TIpVT100Parser::GrowArgs()
{
    // Each call adds half again: 16, then 24, then 36.
    args_.resize(args_.size() * 3 / 2, 0);
}

TIpParseResult TIpVT100Parser::SetCommand(TIpCommand command, std::initializer_list<int32_t> args)
{
    command_ = command;
    ClearArgs();
    for (int32_t value : args)
        PushArg(value);
    return TIpParseResult::Command;
}

TIpParseResult TIpVT100Parser::SetKeypadCommand(TIpCommand command)
{
    SetCommand(command, {});
    // ESC = and ESC > use the same commands as CSI h and l; this flag tells them apart.
    keypadMode_ = true;
    return TIpParseResult::Command;
}

TIpParseResult TIpVT100Parser::DropCommand()
{
    command_ = TIpCommand::None;
    ClearArgs();
    return TIpParseResult::Ignore;
}

TIpParseResult TIpVT100Parser::ProcessChar(uint8_t ch)
{
    // The previous byte finished a command that the caller has now read, so this byte starts
    // afresh.
    if (state_ == TIpParserState::Done) {
        ClearArgs();
        sequence_.Clear();
        command_ = TIpCommand::None;
        state_ = TIpParserState::Ground;
    } else if (state_ == TIpParserState::Control) {
        ClearArgs();
        command_ = TIpCommand::None;
        sequence_ = savedSequence_;
        state_ = savedState_;
        if (state_ == TIpParserState::VT52Cursor && savedRowRead_) {
            // A control byte between the row and the column of ESC Y keeps the row.
            PushArg(savedRow_);
        }
    }
    // Control bytes are handled before any state test, even in the middle of a sequence.
    if (ch < 0x20)
        return ControlChar(ch);
    if (state_ == TIpParserState::Ground) {
        // The common case first: a character to show.
        sequence_.Append(ch);
        state_ = TIpParserState::Done;
        command_ = TIpCommand::Print;
        // 0x7F and above are reported apart from 0x20-0x7E.
        return ch > 0x7E ? TIpParseResult::PrintableHigh : TIpParseResult::Printable;
    }
    // Every later byte is kept, for the parse in CSIFinal and for SequenceText.
    sequence_.Append(ch);
    switch (state_) {
    case TIpParserState::Escape:
        return vt52Mode_ ? VT52EscapeChar(ch) : EscapeChar(ch);
    case TIpParserState::CSI:
        // Parameter and intermediate bytes keep the sequence pending until a final byte in
        // '@'..'~'.
        if (ch < '@' || ch > '~')
            return TIpParseResult::Pending;
        state_ = TIpParserState::Done;
        return CSIFinal(ch);
    case TIpParserState::Hash:
        state_ = TIpParserState::Done;
        switch (ch) {
        case '3':
            // '3' and '4' give the same command, told apart by argument 0 or 1.
            return SetCommand(TIpCommand::DoubleHeightLine, {0});
        case '4':
            return SetCommand(TIpCommand::DoubleHeightLine, {1});
        case '5':
            return SetCommand(TIpCommand::SingleWidthLine, {});
        case '6':
            return SetCommand(TIpCommand::DoubleWidthLine, {});
        case '8':
            return SetCommand(TIpCommand::ScreenAlignment, {});
        default:
            return TIpParseResult::Ignore;
        }
    case TIpParserState::G0:
    case TIpParserState::G1: {
        // Intermediate bytes below '0' keep waiting; the final byte lies in 0x30-0x7E.
        if (ch < '0' || ch > 0x7E)
            return TIpParseResult::Pending;
        int32_t which = state_ == TIpParserState::G0 ? 0 : 1;
        state_ = TIpParserState::Done;
        // "ESC ( B" is three bytes; anything longer had intermediates and is dropped.
        if (sequence_.Length() > 3 || sequence_.Overflowed())
            return DropCommand();
        switch (ch) {
        case '0':
        case '1':
        case '2':
            // The first argument is 0 for G0 or 1 for G1. '0'-'2' become 0-2, while 'A' and 'B'
            // stay as their character codes.
            return SetCommand(TIpCommand::DesignateCharSet, {which, ch - '0'});
        case 'A':
        case 'B':
            return SetCommand(TIpCommand::DesignateCharSet, {which, ch});
        default:
            return DropCommand();
        }
    }
    // ESC * + - . / wait for their final byte and are then dropped without a command.
    case TIpParserState::Skip:
        if (ch < '0' || ch > 0x7E)
            return TIpParseResult::Pending;
        state_ = TIpParserState::Done;
        return DropCommand();
    case TIpParserState::VT52Cursor:
        if (argCount_ == 0) {
            // Each VT52 coordinate byte minus 31 gives a 1-based number: ESC Y '!' '#' is row 2,
            // column 4.
            PushArg(ch - 31);
            return TIpParseResult::Pending;
        }
        state_ = TIpParserState::Done;
        command_ = TIpCommand::CursorPosition;
        // The row stays the first argument whether it was read just now or pushed back after a
        // control byte.
        argCount_ = 1;
        PushArg(ch - 31);
        return TIpParseResult::Command;
    default:
        return TIpParseResult::Ignore;
    }
}

// Takes a whole CSI sequence in one call when all of it lies in data, and returns how many bytes
// it consumed. A return of 0 leaves everything to ProcessChar.
size_t TIpVT100Parser::TakeControlSequence(const uint8_t* data, size_t count, TIpParseResult& result)
{
    // Short sequences only, so the sequence buffer cannot overflow on the way.
    constexpr size_t kLongest = 64;
    // At least ESC, '[' and one more byte are needed, and only in ANSI mode.
    if (count < 3 || data[0] != 0x1B || data[1] != '[' || vt52Mode_ || !BetweenSequences())
        return 0;
    size_t final = 2;
    // Bytes 0x20-0x3F are skipped as parameters and intermediates; the scan gives up at index 64.
    while (final < count && final < kLongest && data[final] >= 0x20 && data[final] <= 0x3F)
        ++final;
    // A sequence cut off by the end of data, or broken by a byte such as a control, goes byte by
    // byte: "\x1b[12" with count 4 returns 0.
    if (final == count || data[final] < '@' || data[final] > '~')
        return 0;
    // What ProcessChar does with ESC between sequences, less the note of where the parser was,
    // which nothing reads once the sequence is done: leave a finished command and start over.
    if (state_ == TIpParserState::Done || state_ == TIpParserState::Control)
        command_ = TIpCommand::None;
    ClearArgs();
    // Each byte after ESC would only be appended until the final one.
    sequence_.Restart(0x1B);
    sequence_.Append(data + 1, final);
    state_ = TIpParserState::Done;
    // "\x1b[2J" ends at index 3, so 4 bytes are consumed.
    result = CSIFinal(data[final]);
    return final + 1;
}

// Length of the leading run of bytes 0x20-0x7E.
size_t PrintableRunLength(const uint8_t* data, size_t count)
{
    size_t taken = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: as signed bytes, 0x20-0x7E are exactly those above 31 and below 127.
    const __m128i low = _mm_set1_epi8(31), high = _mm_set1_epi8(127);
    for (; taken + 16 <= count; taken += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + taken));
        __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(bytes, low), _mm_cmplt_epi8(bytes, high));
        // The movemask has a bit set for each printable byte; after inverting, the lowest set bit
        // marks the first other byte. Bytes of 0x80 and above are negative as signed bytes, so
        // they fail the test against 31.
        unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFFu;
        if (others != 0)
            return taken + static_cast<size_t>(__builtin_ctz(others));
    }
#endif
    while (taken < count && data[taken] >= 0x20 && data[taken] <= 0x7E)
        ++taken;
    return taken;
}

TIpParseResult TIpVT100Parser::ControlChar(uint8_t ch)
{
    // Saved even for bytes that become no command: the state is Control afterwards in every case
    // but ESC, and the next byte restores the sequence.
    savedState_ = state_;
    savedRowRead_ = state_ == TIpParserState::VT52Cursor && argCount_ == 1;
    savedRow_ = savedRowRead_ ? args_[0] : 0;
    savedSequence_ = sequence_;
    state_ = TIpParserState::Control;
    // The command's text is the control byte alone; the interrupted text was saved above.
    auto only = [this](uint8_t c) { sequence_.Restart(c); };
    switch (ch) {
    case 0x05:
        only(ch);
        return SetCommand(TIpCommand::Enquiry, {});
    case 0x07:
        only(ch);
        return SetCommand(TIpCommand::Bell, {});
    case 0x08:
        only(ch);
        return SetCommand(TIpCommand::Backspace, {});
    case 0x09:
        only(ch);
        return SetCommand(TIpCommand::HorizontalTab, {1});
    case 0x0A:
        only(ch);
        return SetCommand(TIpCommand::LineFeed, {});
    case 0x0B:
        only(ch);
        return SetCommand(TIpCommand::VerticalTab, {1});
    case 0x0C:
        only(ch);
        // Form feed clears the whole display, as ESC [ 2 J would.
        return SetCommand(TIpCommand::EraseInDisplay, {2});
    case 0x0D:
        only(ch);
        return SetCommand(TIpCommand::CarriageReturn, {});
    case 0x0E:
        only(ch);
        return SetCommand(TIpCommand::ShiftOut, {});
    case 0x0F:
        only(ch);
        return SetCommand(TIpCommand::ShiftIn, {});
    case 0x18:
    case 0x1A:
        // CAN and SUB do not cancel: the sequence goes on with the next byte.
        return TIpParseResult::Ignore;
    case 0x1B:
        // ESC starts a new sequence wherever it comes, abandoning any partial one; the state saved
        // above is never restored.
        sequence_.Restart(ch);
        ClearArgs();
        state_ = TIpParserState::Escape;
        return TIpParseResult::Pending;
    default:
        return TIpParseResult::Ignore;
    }
}

TIpParseResult TIpVT100Parser::EscapeChar(uint8_t ch)
{
    // The first switch picks the states that await more bytes; the second finishes the sequence
    // with this byte.
    switch (ch) {
    case '#':
        state_ = TIpParserState::Hash;
        return TIpParseResult::Pending;
    case '(':
        state_ = TIpParserState::G0;
        return TIpParseResult::Pending;
    case ')':
        state_ = TIpParserState::G1;
        return TIpParseResult::Pending;
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
        state_ = TIpParserState::Skip;
        return TIpParseResult::Pending;
    case '[':
        state_ = TIpParserState::CSI;
        return TIpParseResult::Pending;
    default:
        break;
    }
    state_ = TIpParserState::Done;
    switch (ch) {
    case '1':
    case '2':
        // ESC 1 and ESC 2 report Command but carry no command.
        return SetCommand(TIpCommand::None, {});
    case '7':
        return SetCommand(TIpCommand::SaveCursor, {});
    case '8':
        return SetCommand(TIpCommand::RestoreCursor, {});
    case '=':
        return SetKeypadCommand(TIpCommand::SetMode);
    case '>':
        return SetKeypadCommand(TIpCommand::ResetMode);
    case 'D':
        return SetCommand(TIpCommand::Index, {});
    case 'E':
        return SetCommand(TIpCommand::NextLine, {});
    case 'H':
        return SetCommand(TIpCommand::SetTabStop, {});
    case 'M':
        return SetCommand(TIpCommand::ReverseIndex, {});
    case 'Z':
        return SetCommand(TIpCommand::DeviceAttributes, {0});
    case 'c':
        return SetCommand(TIpCommand::Reset, {});
    default:
        return TIpParseResult::Ignore;
    }
}

// In VT52 mode every escape finishes with its second byte, except ESC Y, which reads two more.
TIpParseResult TIpVT100Parser::VT52EscapeChar(uint8_t ch)
{
    state_ = TIpParserState::Done;
    switch (ch) {
    case '<':
        // Back to ANSI mode: DEC private mode 2 (DECANM) set.
        vt52Mode_ = false;
        SetCommand(TIpCommand::SetMode, {2});
        // The emulator receives this as DEC private mode 2 set, as from ESC [ ? 2 h.
        private_ = true;
        return TIpParseResult::Command;
    case '=':
        return SetKeypadCommand(TIpCommand::SetMode);
    case '>':
        return SetKeypadCommand(TIpCommand::ResetMode);
    case 'A':
        return SetCommand(TIpCommand::CursorUp, {1});
    case 'B':
        return SetCommand(TIpCommand::CursorDown, {1});
    case 'C':
        return SetCommand(TIpCommand::CursorForward, {1});
    case 'D':
        return SetCommand(TIpCommand::CursorBackward, {1});
    case 'F':
        return SetCommand(TIpCommand::ShiftOut, {});
    case 'G':
        return SetCommand(TIpCommand::ShiftIn, {});
    case 'H':
        return SetCommand(TIpCommand::CursorPosition, {1, 1});
    case 'I':
        return SetCommand(TIpCommand::ReverseIndex, {});
    case 'J':
        return SetCommand(TIpCommand::EraseInDisplay, {0});
    case 'K':
        return SetCommand(TIpCommand::EraseInLine, {0});
    case 'Y':
        command_ = TIpCommand::CursorPosition;
        ClearArgs();
        state_ = TIpParserState::VT52Cursor;
        return TIpParseResult::Pending;
    case 'Z':
        // Argument 52 sets VT52 identify apart from ANSI device attributes, which carry 0.
        return SetCommand(TIpCommand::DeviceAttributes, {52});
    default:
        return TIpParseResult::Ignore;
    }
}

// Reads the ';'-separated fields after "ESC [" and an optional '?' that marks private modes. An
// empty field becomes kIpArgOmitted, so ESC [ ; 5 H gives omitted, 5. The scan stops at the first
// intermediate or final byte. It fails on any other byte, such as ':' or '>', and on any value
// above 2147483647.
bool TIpVT100Parser::ParseParameters()
{
    const std::string_view text = sequence_.Text();
    ClearArgs();
    size_t at = 2;
    if (text.size() > 2 && text[2] == '?') {
        private_ = true;
        at = 3;
    }
    int64_t value = 0;
    size_t digits = 0;
    bool tooBig = false;
    auto store = [&]() {
        if (digits == 0) {
            PushArg(kIpArgOmitted);
        } else if (tooBig) {
            return false;
        } else {
            PushArg(static_cast<int32_t>(value));
        }
        value = 0;
        digits = 0;
        tooBig = false;
        return true;
    };
    for (; at < text.size(); ++at) {
        uint8_t c = static_cast<uint8_t>(text[at]);
        if ((c >= 0x20 && c <= 0x2F) || (c >= '@' && c <= '~'))
            break;
        if (c >= '0' && c <= '9') {
            // Digits past the 255th are passed over, not added to the value.
            if (digits == 255)
                continue; // the number text holds at most 255 digits
            ++digits;
            if (!tooBig) {
                value = value * 10 + (c - '0');
                tooBig = value > 2147483647;
            }
        } else if (c == ';') {
            if (!store())
                return false;
        } else {
            return false;
        }
    }
    // The last field is stored after the loop: ESC [ H yields one omitted argument, and ESC [ 5 ;
    // yields 5 and omitted.
    return store();
}

// Rejects a sequence with more than max places, pads it to min places with def, and turns each
// omitted argument into def. For ESC [ ; 5 H the omitted first place becomes 1, giving 1, 5.
TIpParseResult TIpVT100Parser::ApplyArgRule(int32_t min, int32_t max, int32_t def)
{
    const int32_t places = ParameterPlaces();
    if (places > max)
        return TIpParseResult::Ignore;
    for (int32_t place = places; place < min; ++place)
        PushArg(def);
    for (int32_t i = 0; i < argCount_; ++i)
        if (args_[static_cast<size_t>(i)] == kIpArgOmitted)
            args_[static_cast<size_t>(i)] = def;
    return TIpParseResult::Command;
}

TIpParseResult TIpVT100Parser::CSIFinal(uint8_t ch)
{
    if (sequence_.Overflowed()) {
        // An over-long sequence is dropped whole.
        return DropCommand();
    }
    TIpParseResult result = TIpParseResult::Ignore;
    // Set before the parameters are parsed, so this sequence stays a Reset: its '"' ends the
    // parse, and 'p' reaches the default case of CSICommand, which returns this result.
    if (sequence_.Text() == std::string_view("\x1b[61\"p", 6)) {
        command_ = TIpCommand::Reset;
        result = TIpParseResult::Command;
    }
    if (!ParseParameters())
        return result;
    return CSICommand(ch, result);
}

// Each known final byte names a command and its rule: ApplyArgRule(least places, most places,
// default). Any other final byte returns the result passed in.
TIpParseResult TIpVT100Parser::CSICommand(uint8_t ch, TIpParseResult result)
{
    switch (ch) {
    case '@':
        command_ = TIpCommand::InsertChars;
        return ApplyArgRule(1, 1, 1);
    case 'A':
        command_ = TIpCommand::CursorUp;
        return ApplyArgRule(1, 1, 1);
    case 'B':
        command_ = TIpCommand::CursorDown;
        return ApplyArgRule(1, 1, 1);
    case 'C':
        command_ = TIpCommand::CursorForward;
        return ApplyArgRule(1, 1, 1);
    case 'D':
        command_ = TIpCommand::CursorBackward;
        return ApplyArgRule(1, 1, 1);
    case 'H':
    case 'f':
        command_ = TIpCommand::CursorPosition;
        return ApplyArgRule(2, 2, 1);
    case 'J':
        command_ = TIpCommand::EraseInDisplay;
        return ApplyArgRule(1, 1, 0);
    case 'K':
        command_ = TIpCommand::EraseInLine;
        return ApplyArgRule(1, 1, 0);
    case 'L':
        command_ = TIpCommand::InsertLines;
        return ApplyArgRule(1, 1, 1);
    case 'M':
        command_ = TIpCommand::DeleteLines;
        return ApplyArgRule(1, 1, 1);
    case 'P':
        command_ = TIpCommand::DeleteChars;
        return ApplyArgRule(1, 1, 1);
    case 'X':
        command_ = TIpCommand::EraseChars;
        return ApplyArgRule(1, 1, 1);
    case 'c':
        command_ = TIpCommand::DeviceAttributes;
        return ApplyArgRule(1, 1, 0);
    case 'g':
        command_ = TIpCommand::ClearTabStop;
        return ApplyArgRule(1, 1, 0);
    case 'h':
        command_ = TIpCommand::SetMode;
        // Mode lists are taken as parsed; an omitted place stays kIpArgOmitted.
        return TIpParseResult::Command;
    case 'l':
        command_ = TIpCommand::ResetMode;
        // ESC [ ? 2 l, alone or among other modes, leaves ANSI mode.
        if (private_ && std::find(args_.begin(), args_.begin() + argCount_, 2) != args_.begin() + argCount_)
            vt52Mode_ = true;
        return TIpParseResult::Command;
    case 'm':
        command_ = TIpCommand::SelectGraphicRendition;
        // SGR takes up to 30000 places, and an omitted one reads as 0.
        return ApplyArgRule(1, 30000, 0);
    case 'n':
        command_ = TIpCommand::DeviceStatusReport;
        // An omitted place reads as -1 rather than 0.
        return ApplyArgRule(1, 1, -1);
    case 'q':
        command_ = TIpCommand::LoadLeds;
        return ApplyArgRule(1, 30000, 0);
    case 'r':
        command_ = TIpCommand::SetScrollRegion;
        // Scroll region, save, restore and test pass their arguments as parsed.
        return TIpParseResult::Command;
    case 's':
        command_ = TIpCommand::SaveCursor;
        return TIpParseResult::Command;
    case 'u':
        command_ = TIpCommand::RestoreCursor;
        return TIpParseResult::Command;
    case 'x':
        command_ = TIpCommand::RequestTerminalParameters;
        return ApplyArgRule(1, 1, -1);
    case 'y':
        command_ = TIpCommand::InvokeTest;
        return TIpParseResult::Command;
    default:
        return result;
    }
}
