// The client against the D3 stand-in, through the connection program's real relay.
#include "scrivel/client/D3CommandClient.h"
#include "scrivel/client/tests/ClientTestSupport.h"
#include "tests/support/StandInRelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Link = StandInRelayOptions::Link;

void Seed(d3sim::Database& database)
{
    database.PutItem("DEMO", "BP", "HELLO", {"* greets", "      PRINT \"Hello\"", "", "      END"});
    database.PutItem("DEMO", "BP", "BAD", {"      PRINT \"ok\"", "      PRINT 'oops", "      END"});
    database.PutItem("DEMO", "BP", "TOTALS", {"      T = 0", "      END"});
    database.PutItem("DEMO", "md", "TOT", {"V", "CC", "", "DEMO,BP, TOTALS"});
    database.PutItem("OTHER", "BP", "X", {"x"});
}

// Runs the operation and returns the message of a D3CommandError it throws, so a test can compare
// or search the text. Any other exception passes straight through, and "(no error)" stands for a
// call that threw nothing, which then fails the comparison.
std::string ErrorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const D3CommandError& e) {
        return e.what();
    }
    return "(no error)";
}

class EndToEnd : public ::testing::Test
{
protected:
    // Every test calls this before its first client call. It seeds the database, sets the account
    // to DEMO whatever the options say, and starts the relay on the fixture's directory. From then
    // on, each client sleep lets the relay carry waiting commands across.
    void Open(StandInRelayOptions options = {})
    {
        Seed(database);
        options.server.account = "DEMO";
        relay = std::make_unique<StandInRelay>(database, dir.Path(), options);
        client.setD3CommandPath(dir.Path());
        // Each of the client's sleeps lets the relay carry waiting commands across.
        environment.onSleep = [this] { relay->ScanOnce(); };
    }

    TempDirectory dir;
    d3sim::Database database;
    std::unique_ptr<StandInRelay> relay;
    FakeDocument document;
    FakeEnvironment environment;
    D3CommandClient client{document, environment};
};

class EachLink : public EndToEnd, public ::testing::WithParamInterface<Link>
{
};

// Runs once per link. Loading "hello" in lower case finds HELLO, but CurrentItem keeps the
// spelling that was asked for. The save stores HELLO2 with the inserted line, and a second client
// reads it back through the same directory. A load of a missing item must carry the [401] code
// while the document keeps its five lines.
TEST_P(EachLink, LoadSaveAndLoadBack)
{
    StandInRelayOptions options;
    options.link = GetParam();
    Open(options);

    ASSERT_TRUE(client.LoadD3Item({"", "BP", "hello"}));
    EXPECT_EQ(document.lines,
              (std::vector<std::string>{"* greets", "      PRINT \"Hello\"", "", "      END"}));
    EXPECT_EQ(client.CurrentItem, (Td3Filename{"", "BP", "hello"}));

    document.lines.insert(document.lines.begin() + 2, "      PRINT \"again\"");
    ASSERT_TRUE(client.SaveD3Item({"DEMO", "BP", "HELLO2"}));
    EXPECT_EQ(database.GetItem("DEMO", "BP", "HELLO2"), document.lines);

    FakeDocument other;
    D3CommandClient second(other, environment);
    second.setD3CommandPath(dir.Path());
    ASSERT_TRUE(second.LoadD3Item({"", "BP", "HELLO2"}));
    EXPECT_EQ(other.lines, document.lines);

    EXPECT_NE(ErrorOf([&] { client.LoadD3Item({"", "BP", "NOPE"}); }).find("[401]"), std::string::npos);
    EXPECT_EQ(document.lines.size(), 5u) << "a failed load keeps the text";
}

// Names each instance after its link, so test names end in Socket or InProcess instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Relay, EachLink, ::testing::Values(Link::Socket, Link::InProcess),
                         [](const auto& param) {
                             return param.param == Link::Socket ? "Socket" : "InProcess";
                         });

TEST_F(EndToEnd, CompileCatalogSyntaxCheckAndDelete)
{
    Open();
    EXPECT_TRUE(client.CompileItem(false, {"", "BP", "HELLO"}));
    EXPECT_TRUE(client.CompileItem(true, {"DEMO", "BP", "HELLO"}));
    const std::string error = ErrorOf([&] { client.CompileItem(false, {"", "BP", "BAD"}); });
    EXPECT_NE(error.find("Line 2"), std::string::npos) << error;

    EXPECT_TRUE(client.CatalogItem({"", "BP", "HELLO"}, false));
    Td3Filename address{"", "", "HELLO"};
    ASSERT_TRUE(client.SourceFromMDEntry(address));
    EXPECT_EQ(address, (Td3Filename{"", "BP", "HELLO"}));
    EXPECT_TRUE(client.CatalogItem({"", "BP", "HELLO"}, true));
    EXPECT_FALSE(database.GetItem("DEMO", "md", "HELLO"));

    document.lines = {"      PRINT \"fine\"", "      END"};
    EXPECT_TRUE(client.CheckSyntax());
    document.lines = {"      PRINT \"broken", "      END"};
    EXPECT_NE(ErrorOf([&] { client.CheckSyntax(); }).find("Line 1"), std::string::npos);
    EXPECT_TRUE(database.ItemNames("DEMO", "temp").empty()) << "the temporary copies are deleted";

    EXPECT_TRUE(client.DeleteItem({"", "BP", "TOTALS"}));
    EXPECT_FALSE(database.GetItem("DEMO", "BP", "TOTALS"));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A wildcard item makes the client ask for a list. The hook receives the raw reply (file name, a
// blank line, then one item per line) and picks TOTALS. With no file given, the md item TOT
// supplies account, file and item. A name with no md entry raises the message checked last.
TEST_F(EndToEnd, ItemListAndMasterDictionaryFindTheItem)
{
    Open();
    std::string listed;
    client.onChooseItem = [&](const std::string& reply) {
        listed = reply;
        return std::string("TOTALS");
    };
    ASSERT_TRUE(client.LoadD3Item({"", "BP", "TOT*"}));
    EXPECT_EQ(listed, "BP\r\n\r\nTOTALS\r\n");
    EXPECT_EQ(document.lines.front(), "      T = 0");

    document.lines.clear();
    ASSERT_TRUE(client.LoadD3Item({"", "", "TOT"}));
    EXPECT_EQ(client.CurrentItem, (Td3Filename{"DEMO", "BP", "TOTALS"}));
    EXPECT_EQ(document.lines.front(), "      T = 0");

    EXPECT_EQ(ErrorOf([&] { client.LoadD3Item({"", "", "NONE"}); }), "No Reference to Item \r\n \"NONE\"");
}

// The item has 130 lines, including one of 450 characters, a form feed and an empty line. The
// stored item must still match the document line for line.
TEST_F(EndToEnd, LongItemGoesUpInBatchesAndPieces)
{
    Open();
    document.lines.clear();
    for (int i = 1; i <= 130; ++i)
        document.lines.push_back("      X" + std::to_string(i) + " = " + std::to_string(i));
    document.lines[3] = std::string(450, 'a');
    document.lines[7] = "\f";
    document.lines[9] = "";
    ASSERT_TRUE(client.SaveD3Item({"", "BP", "BIG"}));
    EXPECT_EQ(database.GetItem("DEMO", "BP", "BIG"), document.lines);
}

// There are two sets of lengths. The first holds single lines around and well past 200 characters,
// including empty and 1000. The second holds 120 lines of exactly 200. Each line repeats a letter
// chosen by its index mod 26, so a piece that lands on the wrong line changes the stored item.
TEST_F(EndToEnd, LinesOfEveryPieceLengthGoUpWhole)
{
    Open();
    for (const std::vector<size_t>& lengths :
         {std::vector<size_t>{0, 199, 200, 450, 1000, 400, 1}, std::vector<size_t>(120, 200)}) {
        document.lines.clear();
        for (size_t i = 0; i < lengths.size(); ++i)
            document.lines.push_back(std::string(lengths[i], static_cast<char>('a' + i % 26)));
        ASSERT_TRUE(client.SaveD3Item({"", "BP", "PIECES"}));
        EXPECT_EQ(database.GetItem("DEMO", "BP", "PIECES"), document.lines);
    }
}

TEST_F(EndToEnd, RefusedUploadIsReported)
{
    StandInRelayOptions options;
    options.server.faults.refuseUploads = true;
    Open(options);
    document.lines = {"x"};
    EXPECT_EQ(ErrorOf([&] { client.SaveD3Item({"", "BP", "X"}); }), "[201] Error in Data Transfer.");
    EXPECT_FALSE(database.GetItem("DEMO", "BP", "X"));
    EXPECT_FALSE(document.saved);
}

TEST_F(EndToEnd, CheckWithoutOkAnswersNotInCommandProgram)
{
    StandInRelayOptions options;
    options.server.faults.noOk = true;
    options.checkCommandProgram = true;
    options.replyTimeoutMs = 300;
    Open(options);
    EXPECT_EQ(ErrorOf([&] {
                  client.CompileItem(false, {"", "BP", "HELLO"});
              }),
              "[201] ERROR: Not in Scrivel.command.\r\n");
}

TEST_F(EndToEnd, ConnectionDroppedMidUploadReportsNotConnected)
{
    StandInRelayOptions options;
    options.server.faults.dropMidUpload = true;
    Open(options);
    document.lines = {"a", "b", "c"};
    document.saved = false;
    EXPECT_EQ(ErrorOf([&] { client.SaveD3Item({"", "BP", "X"}); }), "[201] ERROR: 127.0.0.1 not connected.");
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().extension(), ".cmd") << "nothing is left to be relayed";
    EXPECT_FALSE(database.GetItem("DEMO", "BP", "X"));
    EXPECT_FALSE(document.saved) << "a save that failed is not reported as done";
    EXPECT_EQ(document.lines, (std::vector<std::string>{"a", "b", "c"}));
    // With the session gone a later request is told so at once, not left to time out.
    EXPECT_EQ(ErrorOf([&] {
                  client.CompileItem(false, {"", "BP", "HELLO"});
              }),
              "[201] ERROR: 127.0.0.1 not connected.\r\n");
}

// Replies arrive in pieces, 20 ms late, after an echo of the input. A load and then a save must
// still both go through.
TEST_F(EndToEnd, SplitDelayedEchoedRepliesStillArrive)
{
    StandInRelayOptions options;
    options.server.faults.splitFrames = true;
    options.server.faults.echoInput = true;
    options.server.faults.replyDelayMs = 20;
    Open(options);
    ASSERT_TRUE(client.LoadD3Item({"", "BP", "TOTALS"}));
    EXPECT_EQ(document.lines, (std::vector<std::string>{"      T = 0", "      END"}));
    document.lines.push_back("* more");
    EXPECT_TRUE(client.SaveD3Item({"", "BP", "TOTALS"}));
    EXPECT_EQ(database.GetItem("DEMO", "BP", "TOTALS"), document.lines);
}

// Logs in with each Quorl version plus a phrase, a user and a password. The reset destroys the
// previous relay before Open builds the next one on the same directory. The compile shows the
// login got through, and the recorded terminal type must be VT100.
TEST_F(EndToEnd, LogsInThroughPinAndPasswordFirst)
{
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        StandInRelayOptions options;
        options.server.quorlVersion = version;
        options.server.quorlPhrase = "open sesame";
        options.server.loginUser = "dev";
        options.server.loginPassword = "pw";
        relay.reset();
        Open(options);
        EXPECT_TRUE(client.CompileItem(false, {"", "BP", "HELLO"}));
        EXPECT_EQ(relay->TerminalType(), "VT100");
    }
}

} // namespace

namespace {

// The relay on its own thread, the client really sleeping (a tenth of the time) between polls.
class ShortSleeps : public FakeEnvironment
{
public:
    // Keeps FakeEnvironment's count and hook, then really sleeps for a tenth of the time asked, so
    // the client's polls give the relay thread time to run. The test leaves the hook unset, so no
    // scan runs on the client's thread.
    void Sleep(int milliseconds) override
    {
        FakeEnvironment::Sleep(milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / 10));
    }
};

// Here the relay scans on its own thread from Start instead of inside the client's sleeps. Stop
// ends that thread before the test's objects go out of scope.
TEST(BackgroundRelay, ServesAClientThatWaitsForReal)
{
    TempDirectory dir;
    d3sim::Database database;
    Seed(database);
    StandInRelayOptions options;
    options.server.account = "DEMO";
    StandInRelay relay(database, dir.Path(), options);
    relay.Start();
    FakeDocument document;
    ShortSleeps environment;
    D3CommandClient client(document, environment);
    client.setD3CommandPath(dir.Path());
    ASSERT_TRUE(client.LoadD3Item({"", "BP", "TOTALS"}));
    EXPECT_EQ(document.lines, (std::vector<std::string>{"      T = 0", "      END"}));
    relay.Stop();
}

} // namespace
