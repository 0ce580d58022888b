// The escape-sequence parser: turns host bytes into "show this character" or "run command N with
// these arguments" for the VT100 emulator. Keeps no screen state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ProcessChar results.
enum : uint8_t
{
    prIgnore = 0,        // nothing to do
    prPrintable = 1,     // 0x20-0x7E to show
    prPrintableHigh = 2, // 0x7F-0xFF to show, as the emulator decides
    prPending = 3,       // taken into an unfinished sequence
    prCommand = 4,       // Command and the arguments are valid
};

// Parser states.
enum : uint8_t
{
    psGround = 0,
    psEscape = 1,
    psCSI = 2,
    psHash = 3,
    psG0 = 4,
    psG1 = 5,
    psSkip = 6,
    psDone = 7,
    psControl = 8,
    psVT52Cursor = 9,
};

// Argument values with a meaning of their own.
constexpr int32_t kIpArgOmitted = -1;
constexpr int32_t kIpArgPrivate = -2; // the '?' directly after ESC [
constexpr int32_t kIpArgKeypadMode = 999;

class TIpTerminalParser
{
public:
    explicit TIpTerminalParser(uint8_t option = 0) : option_(option) {}
    virtual ~TIpTerminalParser() = default;

    // Args[index], or 0 outside 0 .. ArgCount - 1.
    virtual int32_t Argument(int32_t index) const;
    // The bytes of the sequence while a command is complete, else empty.
    virtual std::string SequenceText() const;
    virtual uint8_t ProcessChar(uint8_t ch);
    virtual int32_t Reserved() const { return 0; }
    // Empties the sequence and the arguments; the state is kept.
    virtual void Clear();

    int32_t ArgCount() const { return argCount_; }
    uint8_t Command() const { return command_; }
    uint8_t Option() const { return option_; }

protected:
    int32_t argCount_ = 0;
    uint8_t command_ = 0;

private:
    uint8_t option_;
};

// A sequence buffer with a cap: bytes past the cap are not kept, and the sequence is then dropped.
class TSequenceBuffer
{
public:
    static constexpr size_t kCap = 1024;
    void Append(uint8_t ch);
    void Restart(uint8_t ch)
    {
        Clear();
        Append(ch);
    }
    void DropLast()
    {
        if (!bytes_.empty())
            bytes_.pop_back();
    }
    void Clear()
    {
        bytes_.clear();
        overflowed_ = false;
    }
    size_t Length() const { return bytes_.size(); }
    const std::string& Text() const { return bytes_; }
    bool Overflowed() const { return overflowed_; }

private:
    std::string bytes_;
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
    uint8_t ProcessChar(uint8_t ch) override;
    void Clear() override;

    // Takes the leading run of bytes 0x20-0x7E when no sequence is in progress, leaving the parser
    // as if each had come through ProcessChar (all of them prPrintable). Returns how many it took.
    size_t TakePrintableRun(const uint8_t* data, size_t count);

    bool VT52Mode() const { return vt52Mode_; }
    uint8_t State() const { return state_; }
    int32_t ArgCapacity() const { return static_cast<int32_t>(args_.size()); }

private:
    uint8_t ControlChar(uint8_t ch);
    uint8_t EscapeChar(uint8_t ch);
    uint8_t VT52EscapeChar(uint8_t ch);
    uint8_t CSIFinal(uint8_t ch);
    bool ParseParameters();
    void PushArg(int32_t value);
    uint8_t SetCommand(uint8_t command, std::initializer_list<int32_t> args);
    uint8_t ApplyArgRule(int32_t min, int32_t max, int32_t def);

    std::vector<int32_t> args_;
    bool vt52Mode_ = false;
    TSequenceBuffer savedSequence_;
    uint8_t savedState_ = psGround;
    bool savedRowRead_ = false; // ESC Y had its row when a control byte came
    int32_t savedRow_ = 0;
    TSequenceBuffer sequence_;
    uint8_t state_ = psGround;
};
