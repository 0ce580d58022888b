// The escape-sequence parser: turns host bytes into "show this character" or "run command N with
// these arguments" for the VT100 emulator. Keeps no screen state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// What ProcessChar made of a byte.
enum class TIpParseResult : uint8_t
{
    Ignore,        // nothing to do
    Printable,     // 0x20-0x7E to show
    PrintableHigh, // 0x7F-0xFF to show, as the emulator decides
    Pending,       // taken into an unfinished sequence
    Command,       // Command and the arguments are valid
};

// Where the parser is within a sequence.
enum class TIpParserState : uint8_t
{
    Ground,     // between sequences
    Escape,     // after ESC
    CSI,        // after ESC [, reading parameters
    Hash,       // after ESC #
    G0,         // after ESC (
    G1,         // after ESC )
    Skip,       // after a designation of a set we do not have (ESC * + - . /)
    Done,       // a sequence or character was just completed
    Control,    // a control byte ran inside a sequence, which goes on with the next byte
    VT52Cursor, // after VT52 ESC Y, reading row and column
};

// What a complete sequence or control byte asks of the emulator. Each comment names the bytes and the
// DEC or ECMA-48 mnemonic, then the arguments the parser hands over.
enum class TIpCommand : uint8_t
{
    None,  // nothing complete; also ESC 1 and ESC 2 (graphics processor), which do nothing
    Print, // a character to show (the emulator takes it from ProcessChar's result)
    // cursor motion
    CursorPosition, // CUP, HVP; VT52 ESC H and ESC Y: row; column
    CursorUp,       // CUU; VT52 ESC A: count
    CursorDown,     // CUD; VT52 ESC B: count
    CursorForward,  // CUF; VT52 ESC C: count
    CursorBackward, // CUB; VT52 ESC D: count
    Index,          // IND (ESC D)
    ReverseIndex,   // RI (ESC M); VT52 ESC I
    NextLine,       // NEL (ESC E)
    SaveCursor,     // DECSC (ESC 7), ESC [ s
    RestoreCursor,  // DECRC (ESC 8), ESC [ u
    // control bytes
    Backspace,      // BS
    HorizontalTab,  // HT: count
    LineFeed,       // LF
    VerticalTab,    // VT: count
    CarriageReturn, // CR
    Bell,           // BEL
    // erasing and editing
    EraseInDisplay,  // ED; FF (2); VT52 ESC J: 0 to the end, 1 from the start, 2 all
    EraseInLine,     // EL; VT52 ESC K: as ED
    EraseChars,      // ECH: count
    DeleteChars,     // DCH: count
    InsertChars,     // ICH: count
    DeleteLines,     // DL: count
    InsertLines,     // IL: count
    ScreenAlignment, // DECALN (ESC # 8)
    // tab stops and margins
    SetTabStop,      // HTS (ESC H)
    ClearTabStop,    // TBC: 0 at the cursor, 3 all
    SetScrollRegion, // DECSTBM: top; bottom, either may be omitted
    // modes and rendition
    SetMode,                // SM, DECSET (Private); DECKPAM (ESC =, KeypadMode); VT52 ESC <: modes
    ResetMode,              // RM, DECRST (Private); DECKPNM (ESC >, KeypadMode): as SetMode
    SelectGraphicRendition, // SGR: codes
    // character sets
    ShiftOut,         // SO; VT52 ESC F
    ShiftIn,          // SI; VT52 ESC G
    DesignateCharSet, // SCS (ESC ( and ESC )): 0 for G0 or 1 for G1; 0, 1, 2, 'A' or 'B'
    // line size
    DoubleHeightLine, // DECDHL (ESC # 3, ESC # 4): 0 top half, 1 bottom half
    DoubleWidthLine,  // DECDWL (ESC # 6)
    SingleWidthLine,  // DECSWL (ESC # 5)
    // reports to the host
    DeviceStatusReport,        // DSR: 5 status, 6 cursor position
    DeviceAttributes,          // DA: 0; DECID (ESC Z): 0; VT52 ESC Z: 52
    RequestTerminalParameters, // DECREQTPARM: 0 or 1
    Enquiry,                   // ENQ: the answerback
    // the terminal as a whole
    Reset,      // RIS (ESC c), ESC [ 6 1 " p
    LoadLeds,   // DECLL: lamps
    InvokeTest, // DECTST: does nothing
};

// An argument left empty (ESC [ ; 5 H), for a command that has no default for it.
constexpr int32_t kIpArgOmitted = -1;

// How many of the leading bytes are 0x20-0x7E.
size_t PrintableRunLength(const uint8_t* data, size_t count);

class TIpTerminalParser
{
public:
    virtual ~TIpTerminalParser() = default;

    // Args[index], or 0 outside 0 .. ArgCount - 1.
    virtual int32_t Argument(int32_t index) const;
    // The bytes of the sequence while a command is complete, else empty.
    virtual std::string SequenceText() const;
    virtual TIpParseResult ProcessChar(uint8_t ch);
    // Empties the sequence and the arguments; the state is kept.
    virtual void Clear();

    int32_t ArgCount() const { return argCount_; }
    TIpCommand Command() const { return command_; }
    // A '?' came directly after ESC [ (the DEC private modes of ESC [ ? 1 h). It is not among the
    // arguments, but it takes a parameter's place in the count a command allows, so ESC [ ? 5 A is
    // dropped like ESC [ 1 ; 5 A.
    bool Private() const { return private_; }
    // The parameters by their place on the wire, where the '?' holds the first place and reads as 0
    // (ESC [ ? 5 H goes to row 1, column 5): the places a command's count allows.
    int32_t ParameterPlaces() const { return argCount_ + (private_ ? 1 : 0); }
    int32_t Parameter(int32_t place) const
    {
        if (!private_)
            return Argument(place);
        return place == 0 ? 0 : Argument(place - 1);
    }
    // The mode command is the keypad's (ESC =, ESC >), which carries no arguments.
    bool KeypadMode() const { return keypadMode_; }

protected:
    int32_t argCount_ = 0;
    TIpCommand command_ = TIpCommand::None;
    bool private_ = false;
    bool keypadMode_ = false;
};

// A sequence buffer with a cap: bytes past the cap are not kept, and the sequence is then dropped.
// The bytes sit in the buffer itself, so keeping a sequence costs no allocation; a copy takes only
// the bytes in use.
class TSequenceBuffer
{
public:
    static constexpr size_t kCap = 1024;
    TSequenceBuffer() = default;
    TSequenceBuffer(const TSequenceBuffer& other) { *this = other; }
    TSequenceBuffer& operator=(const TSequenceBuffer& other)
    {
        length_ = other.length_;
        overflowed_ = other.overflowed_;
        std::memcpy(bytes_, other.bytes_, length_);
        return *this;
    }
    void Append(uint8_t ch)
    {
        if (length_ >= kCap) {
            overflowed_ = true;
            return;
        }
        bytes_[length_++] = static_cast<char>(ch);
    }
    void Append(const uint8_t* data, size_t count)
    {
        size_t room = kCap - length_;
        if (count > room)
            overflowed_ = true;
        count = std::min(count, room);
        std::memcpy(bytes_ + length_, data, count);
        length_ += count;
    }
    void Restart(uint8_t ch)
    {
        bytes_[0] = static_cast<char>(ch);
        length_ = 1;
        overflowed_ = false;
    }
    void Clear()
    {
        length_ = 0;
        overflowed_ = false;
    }
    size_t Length() const { return length_; }
    std::string_view Text() const { return {bytes_, length_}; }
    bool Overflowed() const { return overflowed_; }

private:
    char bytes_[kCap];
    size_t length_ = 0;
    bool overflowed_ = false;
};

class TIpVT100Parser final : public TIpTerminalParser
{
public:
    TIpVT100Parser();

    int32_t Argument(int32_t index) const override
    {
        return index >= 0 && index < argCount_ ? args_[static_cast<size_t>(index)] : 0;
    }
    std::string SequenceText() const override;
    TIpParseResult ProcessChar(uint8_t ch) override;
    void Clear() override;

    // Takes the leading run of bytes 0x20-0x7E when no sequence is in progress, leaving the parser
    // as if each had come through ProcessChar (all of them TIpParseResult::Printable). Returns how many it
    // took.
    size_t TakePrintableRun(const uint8_t* data, size_t count)
    {
        if (count == 0 || data[0] < 0x20 || data[0] > 0x7E || !BetweenSequences())
            return 0;
        size_t taken = PrintableRunLength(data, count);
        ClearArgs();
        sequence_.Restart(data[taken - 1]);
        command_ = TIpCommand::Print;
        state_ = TIpParserState::Done;
        return taken;
    }

    // Takes a whole control sequence ESC [ parameters final, when all of it is in data and no
    // sequence is in progress, leaving the parser as if each byte had come through ProcessChar.
    // Returns how many bytes it took (0: none), and in result what the final byte gave.
    size_t TakeControlSequence(const uint8_t* data, size_t count, TIpParseResult& result);

    bool VT52Mode() const { return vt52Mode_; }
    TIpParserState State() const { return state_; }
    int32_t ArgCapacity() const { return static_cast<int32_t>(args_.size()); }

private:
    // No sequence is in progress. After a control byte that came between sequences the parser goes
    // back to where it was before the next byte, so a printable byte there does what it does in the
    // ground state.
    bool BetweenSequences() const
    {
        auto between = [](TIpParserState state) {
            return state == TIpParserState::Ground || state == TIpParserState::Done;
        };
        return between(state_) || (state_ == TIpParserState::Control && between(savedState_));
    }
    // No arguments, and neither the private marker nor the keypad.
    void ClearArgs()
    {
        argCount_ = 0;
        private_ = false;
        keypadMode_ = false;
    }
    TIpParseResult ControlChar(uint8_t ch);
    TIpParseResult EscapeChar(uint8_t ch);
    TIpParseResult VT52EscapeChar(uint8_t ch);
    TIpParseResult CSIFinal(uint8_t ch);
    // The command of a control sequence whose parameters are parsed; result is what it gives when
    // the final byte names no command.
    TIpParseResult CSICommand(uint8_t ch, TIpParseResult result);
    bool ParseParameters();
    void PushArg(int32_t value)
    {
        if (static_cast<size_t>(argCount_) == args_.size())
            GrowArgs();
        args_[static_cast<size_t>(argCount_++)] = value;
    }
    void GrowArgs();
    TIpParseResult SetCommand(TIpCommand command, std::initializer_list<int32_t> args);
    // ESC = and ESC >: the keypad's mode, set or reset.
    TIpParseResult SetKeypadCommand(TIpCommand command);
    // No command and no arguments: the sequence is dropped.
    TIpParseResult DropCommand();
    TIpParseResult ApplyArgRule(int32_t min, int32_t max, int32_t def);

    std::vector<int32_t> args_;
    bool vt52Mode_ = false;
    TSequenceBuffer savedSequence_;
    TIpParserState savedState_ = TIpParserState::Ground;
    bool savedRowRead_ = false; // ESC Y had its row when a control byte came
    int32_t savedRow_ = 0;
    TSequenceBuffer sequence_;
    TIpParserState state_ = TIpParserState::Ground;
};
