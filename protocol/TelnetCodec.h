// The Telnet layer of both ends of a session (RFC 854): the decoder takes received bytes in
// pieces of any size and hands out data, option requests and subnegotiations; the encoders build
// what goes on the wire. Which requests to accept is each end's own answer policy.
#pragma once

#include <string>
#include <string_view>

namespace telnet {

inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;

inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kSuppressGoAhead = 3;
inline constexpr unsigned char kTerminalType = 24;
inline constexpr unsigned char kEndOfRecord = 25;

inline constexpr unsigned char kTerminalTypeIs = 0;
inline constexpr unsigned char kTerminalTypeSend = 1;

// What the decoder found, in stream order.
class DecoderEvents
{
public:
    virtual ~DecoderEvents() = default;
    // A run of data bytes (IAC IAC already made one 255).
    virtual void OnData(std::string_view data) = 0;
    // IAC WILL/WONT/DO/DONT option.
    virtual void OnOption(unsigned char command, unsigned char option) = 0;
    // IAC SB payload IAC SE; the payload's first byte is the option. Longer payloads are cut.
    virtual void OnSubnegotiation(std::string_view payload) = 0;
    // Any other command byte after IAC (NOP, GA, ...); removed from the data.
    virtual void OnCommand(unsigned char) {}
};

class Decoder
{
public:
    static constexpr size_t kMaxSubnegotiation = 256;

    // Commands split across calls are completed by the next call.
    void Feed(std::string_view bytes, DecoderEvents& events);
    void Reset();

private:
    enum class State
    {
        Data,
        Iac,
        Option,
        Sub,
        SubIac
    };
    State state_ = State::Data;
    unsigned char command_ = 0;
    std::string sub_;
};

// IAC command option.
std::string Command(unsigned char command, unsigned char option);
// IAC SB payload IAC SE, with 255 in the payload doubled.
std::string Subnegotiation(std::string_view payload);
// Data with every 255 doubled.
std::string EscapeData(std::string_view data);

// Option state of one end, per RFC 1143's spirit without its queues: each end answers a request
// that changes an option's state, and a request for the state already in force at most once, so
// two ends that both acknowledge cannot loop.
class OptionTable
{
public:
    // side: true for our side (DO/DONT requests), false for the peer's (WILL/WONT).
    bool Enabled(bool ourSide, unsigned char option) const;
    void Set(bool ourSide, unsigned char option, bool on);
    // True the first time a request for the state already in force is met for this command and
    // option, false after that.
    bool FirstRepeat(unsigned char command, unsigned char option);
    void Reset();

private:
    bool ours_[256] = {};
    bool peers_[256] = {};
    bool repeated_[4][256] = {};
};

} // namespace telnet
