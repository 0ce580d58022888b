// Serves a command directory straight from the command program, without a Telnet session:
// each ".cmd" is run, uploads are read from their transfer files, and the replies become response
// and transfer files as the connection program writes them.
#pragma once

#include "d3sim/CommandProgram.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace d3sim {

// Largest ".cmd" read; a packet is a few hundred bytes.
inline constexpr std::size_t kMaxCommandBytes = 1 << 20;

class CommandDirService
{
public:
    CommandDirService(Database& database, std::string directory, std::string account);

    // Handles every waiting ".cmd" once: each is answered (a packet by its reply, anything else by an
    // error response) and removed. Returns how many were handled.
    int ScanOnce();
    const std::string& Directory() const { return directory_; }

private:
    bool HandleCommandFile(const std::string& name);

    CommandProgram program_;
    std::string directory_;
};

// Turns one framed reply into files as the connection program does (relay::WriteReplyFiles).
// Returns the request name when a response file was written, else empty.
std::string AnswerReply(const std::string& commandDirectory, std::string_view frame);

} // namespace d3sim
