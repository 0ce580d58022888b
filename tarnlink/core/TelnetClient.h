// The client end of the Telnet session: strips Telnet commands from what the server sends,
// answers its option requests (echo and end of record accepted from it, echo and terminal type
// "VT100" offered by us, everything else refused) and encodes what we send. Bytes in, bytes out:
// the socket belongs to the caller.
#pragma once

#include "protocol/TelnetCodec.h"

#include <functional>
#include <string>
#include <string_view>

class TelnetClient : private telnet::DecoderEvents
{
public:
    // send receives every answer the client makes, already encoded for the wire.
    explicit TelnetClient(std::function<void(std::string_view)> send, std::string terminalType = "VT100");

    // Decodes one received chunk; returns its data (empty when the chunk held only commands).
    std::string Receive(std::string_view bytes);
    // Data as it goes on the wire: 255 doubled.
    static std::string Encode(std::string_view text) { return telnet::EscapeData(text); }
    // One typed character: CR alone once the server has sent any IAC in this session, else CR LF.
    std::string EncodeChar(char c) const;
    // Clears the IAC mark and the option state, for the next session.
    void Reset();
    bool ServerSentIac() const { return sawIac_; }

private:
    void OnData(std::string_view data) override;
    void OnOption(unsigned char command, unsigned char option) override;
    void OnSubnegotiation(std::string_view payload) override;
    void OnCommand(unsigned char) override { sawIac_ = true; }

    std::function<void(std::string_view)> send_;
    std::string terminalType_;
    telnet::Decoder decoder_;
    telnet::OptionTable options_;
    bool sawIac_ = false;
    std::string* block_ = nullptr;
};
