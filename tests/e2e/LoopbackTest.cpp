// The relay's session against the D3 stand-in over loopback, without Qt.
#include "d3sim/Server.h"
#include "tests/support/LoopbackRelay.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(Loopback, NegotiatesAsTheServerExpectsAndStartsTheCommandProgram)
{
    d3sim::Database database;
    database.PutItem("DEMO", "BP", "HELLO", {"      END"});
    d3sim::ServerOptions options;
    options.account = "DEMO";
    d3sim::Server server(database, options);
    server.Start();
    TempDirectory dir;
    LoopbackRelay relay(server.Port(), dir.Path());
    relay.StartCommandProgram();

    // The stand-in offers echo and suppress-go-ahead and asks for the terminal type.
    using namespace std::string_literals;
    const std::string answers = "\xFF\xFD\x01"          // DO ECHO
                                "\xFF\xFE\x03"          // DONT SUPPRESS-GO-AHEAD
                                "\xFF\xFB\x18"          // WILL TERMINAL-TYPE
                                "\xFF\xFA\x18\x00VT100" // IS VT100
                                "\xFF\xF0"s;
    EXPECT_EQ(relay.SentBytes().substr(0, answers.size()), answers);
    EXPECT_EQ(relay.SentBytes().substr(answers.size()), "scrivel.command\r") << "Enter as CR alone";
    // The stand-in records the type once the block that brought it is handled.
    EXPECT_TRUE(relay.PumpUntil([&] { return server.LastTerminalType() == "VT100"; }, 2000));
    EXPECT_TRUE(relay.Session().CommandProgramRunning());
    server.Stop();
}

} // namespace
