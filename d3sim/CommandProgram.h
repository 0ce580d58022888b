// The server-side command program "Scrivel.command": runs the editor's verbs against the database.
#pragma once

#include "d3sim/Database.h"
#include "protocol/CommandPacket.h"
#include "protocol/RelayProtocol.h"

#include <string>
#include <vector>

namespace d3sim {

// The command program answers each packet with a reply the relay frames and sends back.
using relay::Reply;

class CommandProgram
{
public:
    CommandProgram(Database& database, std::string account);

    // Runs one packet's verb; fields as SplitPacket gives them (request name in field 3).
    Reply Run(const std::vector<std::string>& fields);
    Reply Run(const std::string& requestName, const std::string& verb, const std::string& arg1,
              const std::string& arg2);

    // Stores an uploaded item in the working file.
    void StoreUpload(const std::string& item, ItemLines lines);

    const std::string& Account() const { return account_; }

private:
    Reply Copy(const std::string& arg1, const std::string& arg2);
    Reply Compile(const std::string& arg1);
    Reply Catalog(const std::string& arg1, bool decatalog);
    Reply Delete(const std::string& arg1);
    Reply ShowMD(const std::string& arg1);
    Reply List(const std::string& arg1);

    Database& database_;
    std::string account_;
};

// The lines of a program that do not compile by the stand-in's rule (unbalanced quotes), as
// error texts naming the line; empty when it compiles.
std::vector<std::string> CompileErrors(const ItemLines& program);

} // namespace d3sim
