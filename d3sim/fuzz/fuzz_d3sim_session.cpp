// Feeds arbitrary bytes to a stand-in session: Telnet commands, login, and the command program.
#include "d3sim/TelnetSession.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class NullOutput final : public d3sim::SessionOutput
{
public:
    void Send(std::string_view) override {}
    void Pause(int) override {}
    void Close() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
    d3sim::ServerOptions options;
    options.account = "DEMO";
    // The first byte picks where the session starts: TCL, the command program, a login or a PIN.
    const uint8_t mode = data[0] % 4;
    if (mode == 2)
        options.loginUser = "dev";
    if (mode == 3)
        options.quorlVersion = 1;
    NullOutput output;
    d3sim::TelnetSession session(database, options, output, [] { return std::string("12:34:56"); });
    session.Start();
    if (mode == 1)
        session.Receive("scrivel.command\r");
    session.Receive(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
