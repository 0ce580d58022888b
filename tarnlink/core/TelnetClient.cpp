/*
 * Receive points block_ at a local string while the decoder runs, so data callbacks append to the
 * returned block only during that call, and option and subnegotiation answers go straight out
 * through send_. Any Telnet command the server sends sets sawIac_, which switches EncodeChar from
 * CR LF to a bare CR. Reset clears the decoder, the option table and that mark between sessions.
 */
#include "tarnlink/core/TelnetClient.h"

using namespace telnet;

TelnetClient::TelnetClient(std::function<void(std::string_view)> send, std::string terminalType)
    : send_(std::move(send)), terminalType_(terminalType.empty() ? "dumb" : std::move(terminalType))
{}

std::string TelnetClient::Receive(std::string_view bytes)
{
    std::string block;
    block_ = &block;
    decoder_.Feed(bytes, *this);
    // Cleared before returning, because block is a local about to go out of scope; OnData drops
    // data while block_ is null.
    block_ = nullptr;
    return block;
}

std::string TelnetClient::EncodeChar(char c) const
{
    if (c == '\r')
        return sawIac_ ? "\r" : "\r\n";
    return Encode(std::string_view(&c, 1));
}

void TelnetClient::Reset()
{
    decoder_.Reset();
    options_.Reset();
    sawIac_ = false;
}

void TelnetClient::OnData(std::string_view data)
{
    if (block_)
        block_->append(data);
}

void TelnetClient::OnOption(unsigned char command, unsigned char option)
{
    sawIac_ = true;
    // Which state each request asks for, and our answer when it changes the state.
    const bool ourSide = command == kDo || command == kDont;
    const bool wanted = command == kWill || command == kDo;
    bool accept = false;
    if (command == kWill)
        accept = option == kEcho || option == kEndOfRecord;
    else if (command == kDo)
        accept = option == kEcho || option == kTerminalType;
    const bool newState = wanted && accept;
    unsigned char answer = 0;
    if (ourSide)
        answer = newState ? kWill : kWont;
    else
        answer = newState ? kDo : kDont;

    // A refused enable request is answered every time, so the server is never left waiting.
    // Example: a second DO for the terminal type while it is already on is only answered if
    // FirstRepeat allows it.
    if (options_.Enabled(ourSide, option) == newState && !(wanted && !accept)) {
        // A request for the state already in force: acknowledged once, then ignored.
        if (!options_.FirstRepeat(command, option))
            return;
    }
    options_.Set(ourSide, option, newState);
    send_(Command(answer, option));
}

void TelnetClient::OnSubnegotiation(std::string_view payload)
{
    sawIac_ = true;
    // SEND for the terminal type (the option byte is not checked).
    if (payload.size() == 2 && static_cast<unsigned char>(payload[1]) == kTerminalTypeSend)
        send_(
            Subnegotiation(std::string{static_cast<char>(kTerminalType), static_cast<char>(kTerminalTypeIs)} +
                           terminalType_));
}
