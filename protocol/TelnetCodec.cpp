/*
 * Implements the Telnet decoder as a state machine whose state survives between Feed calls, plus
 * the encoders and the per-connection option table. Feed hands out plain data in runs, not byte by
 * byte, and runStart marks where the current run began within this call.
 */
#include "protocol/TelnetCodec.h"

#include <cstring>

namespace telnet {

void Decoder::Feed(std::string_view bytes, DecoderEvents& events)
{
    size_t runStart = 0; // start of the pending run of plain data in bytes
    // flush emits bytes[runStart, end) only in the Data state, so a call that ends inside a
    // command or a subnegotiation emits nothing for those bytes.
    auto flush = [&](size_t end) {
        if (state_ == State::Data && end > runStart)
            events.OnData(bytes.substr(runStart, end - runStart));
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
        case State::Data: {
            // Plain data runs to the next IAC (or the end), found in one scan.
            const void* iac = std::memchr(bytes.data() + i, kIac, bytes.size() - i);
            if (iac == nullptr) {
                // With no IAC left, jump to the last byte so the loop ends and the final flush
                // emits the run.
                i = bytes.size() - 1;
                break;
            }
            i = static_cast<size_t>(static_cast<const char*>(iac) - bytes.data());
            flush(i);
            state_ = State::Iac;
            break;
        }
        case State::Iac:
            if (byte == kIac) {
                state_ = State::Data;
                events.OnData(bytes.substr(i, 1));
            } else if (byte >= kWill && byte <= kDont) {
                command_ = byte;
                state_ = State::Option;
            } else if (byte == kSb) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data;
                events.OnCommand(byte);
            }
            // Each command byte consumed moves runStart past it, so the next data run begins after
            // the command.
            runStart = i + 1;
            break;
        case State::Option:
            state_ = State::Data;
            runStart = i + 1;
            events.OnOption(command_, byte);
            break;
        case State::Sub:
            if (byte == kIac)
                state_ = State::SubIac;
            else if (sub_.size() < kMaxSubnegotiation)
                sub_ += static_cast<char>(byte);
            break;
        case State::SubIac:
            if (byte == kIac) {
                if (sub_.size() < kMaxSubnegotiation)
                    sub_ += static_cast<char>(byte);
                state_ = State::Sub;
            } else {
                // IAC SE ends it; any other command inside a subnegotiation ends it as well.
                state_ = State::Data;
                // Only the byte right after IAC is consumed. For example, IAC WILL ECHO inside a
                // subnegotiation ends it, and ECHO then reads as data.
                runStart = i + 1;
                if (byte == kSe)
                    events.OnSubnegotiation(sub_);
                sub_.clear();
            }
            break;
        }
    }
    flush(bytes.size());
}

void Decoder::Reset()
{
    state_ = State::Data;
    command_ = 0;
    sub_.clear();
}

std::string Command(unsigned char command, unsigned char option)
{
    // The option byte is not doubled; only Subnegotiation and EscapeData escape 255.
    return {static_cast<char>(kIac), static_cast<char>(command), static_cast<char>(option)};
}

std::string Subnegotiation(std::string_view payload)
{
    return std::string{static_cast<char>(kIac), static_cast<char>(kSb)} + EscapeData(payload) +
           std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

std::string EscapeData(std::string_view data)
{
    std::string escaped;
    escaped.reserve(data.size());
    for (char c : data) {
        escaped += c;
        if (static_cast<unsigned char>(c) == kIac)
            escaped += c;
    }
    return escaped;
}

bool OptionTable::Enabled(bool ourSide, unsigned char option) const
{
    // An unsigned char index runs 0..255, so every option fits the 256-entry arrays.
    return ourSide ? ours_[option] : peers_[option];
}

void OptionTable::Set(bool ourSide, unsigned char option, bool on)
{
    (ourSide ? ours_ : peers_)[option] = on;
}

bool OptionTable::FirstRepeat(unsigned char command, unsigned char option)
{
    // Only WILL, WONT, DO and DONT are tracked. Any other command returns false and leaves no
    // mark.
    if (command < kWill || command > kDont)
        return false;
    // command - kWill maps WILL (251) to row 0, WONT to 1, DO to 2 and DONT to 3.
    bool& seen = repeated_[command - kWill][option];
    const bool first = !seen;
    seen = true;
    return first;
}

// Assigning a default-constructed table clears the options and the repeats together.
void OptionTable::Reset()
{
    *this = OptionTable();
}

} // namespace telnet
