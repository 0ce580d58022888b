/*
 * Tests D3CommandClient with no relay: the fixture plays both the connection program and the
 * server. Every client sleep runs the FakeEnvironment hook, which calls Answer. Answer takes each
 * ".cmd" from the temporary command directory, splits its packet into fields, deletes it and hands
 * it to the replaceable server function. Any reply that function returns is written back as the
 * matching ".resp". Tests swap the function to serve items, refuse copies, stay silent or plant
 * files, then check the request fields, the error text, the document's lines and saved flag, the
 * working file, and whether the directory was left empty.
 */
#include "scrivel/client/D3CommandClient.h"
#include "protocol/CommandPacket.h"
#include "scrivel/client/tests/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using relay::BuildCommandPacket;
using relay::FormatRequestName;

namespace {

// One relayed command. name is the ".cmd" file name without its extension, raw is the packet as
// read, and fields is the packet split apart.
struct Request
{
    std::string name;
    std::string raw;
    std::vector<std::string> fields; // sender, "11", logic, verb, arg1, arg2
};

// Drops the packet's first and last byte, then splits what is left on '\x03'. Adjacent separators
// yield an empty field, so a packet with an empty logic field still gives six fields. A raw text
// shorter than two bytes gives no fields at all.
std::vector<std::string> Fields(std::string raw)
{
    std::vector<std::string> fields;
    if (raw.size() < 2)
        return fields;
    raw = raw.substr(1, raw.size() - 2);
    size_t start = 0;
    for (size_t at; (at = raw.find('\x03', start)) != std::string::npos; start = at + 1)
        fields.push_back(raw.substr(start, at - start));
    fields.push_back(raw.substr(start));
    return fields;
}

// One reply that holds the success text of a compile, a copy, a catalog and a delete. With it,
// every operation passes its success test whatever verb it sent.
constexpr char kAllGood[] =
    "[241] Successful compile\r\n[805] 1 item(s) copied\r\n'X' cataloged, deleted\r\n";

// Plays the connection program and the server in one: answers each ".cmd" on the client's sleeps.
class ClientTest : public ::testing::Test
{
protected:
    // Points the client at the temporary directory, makes every sleep run Answer, and starts with
    // a server that answers kAllGood to everything.
    void SetUp() override
    {
        client.setD3CommandPath(dir.Path());
        environment.onSleep = [this] { Answer(); };
        server = [](const Request&) { return std::optional<std::string>(kAllGood); };
    }

    // Removes each ".cmd" before calling the server, so a request counts as taken even if no
    // answer follows. When the server returns nullopt, nothing is written and the client waits
    // until its time-out. The ".resp" files written here are skipped by the extension check, and
    // cutting the last four characters (".cmd") gives the response name.
    void Answer()
    {
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            const std::string file = entry.path().filename().string();
            if (entry.path().extension() != ".cmd")
                continue;
            Request request{file.substr(0, file.size() - 4), ReadWhole(entry.path().string()), {}};
            request.fields = Fields(request.raw);
            fs::remove(entry.path());
            requests.push_back(request);
            const std::optional<std::string> reply = server(request);
            if (reply)
                WriteWhole(dir.Path() + request.name + ".resp", *reply);
        }
    }

    // Answers a load by writing the transfer file that the request names.
    void ServeItem(const std::string& text)
    {
        // A load sends copy with arg2 "(BrackleEditordata <transfer>". Cutting the 19-character
        // prefix gives the transfer file's name; the text is written there and the copy is
        // reported done. Any other request gets kAllGood.
        server = [this, text](const Request& request) -> std::optional<std::string> {
            const std::string prefix = "(BrackleEditordata ";
            if (request.fields.at(3) == "copy" && request.fields.at(5).rfind(prefix, 0) == 0) {
                WriteWhole(dir.Path() + request.fields[5].substr(prefix.size()), text);
                return "[805] 1 item copied\r\n";
            }
            return kAllGood;
        };
    }

    TempDirectory dir;
    FakeDocument document;
    FakeEnvironment environment;
    D3CommandClient client{document, environment};
    std::vector<Request> requests;
    std::function<std::optional<std::string>(const Request&)> server;
};

// Each operation must send exactly one request whose raw packet equals BuildCommandPacket's result
// for sender "PickBasicRichEdit1", an empty logic field, the verb and both arguments. The look-up
// and list verbs carry a trailing blank ("ct ", "list "), while ReadMDEntry's "ct" has none. Loads
// and flagged compiles add "(o", and cataloging a whole file sends "BP " with a trailing blank.
TEST_F(ClientTest, EachOperationSendsItsVerbAndArguments)
{
    struct Case
    {
        const char* label;
        std::function<void(D3CommandClient&)> run;
        std::string verb, arg1, arg2; // "{T}" stands for the transfer file's name
    };
    const Td3Filename dmBpX{"DM", "BP", "X"};
    const Td3Filename bpX{"", "BP", "X"};
    const Case cases[] = {
        {"load", [&](D3CommandClient& c) { c.LoadD3Item(dmBpX); }, "copy", "DM,BP, X (o",
         "(BrackleEditordata {T}"},
        {"save", [&](D3CommandClient& c) { c.SaveD3Item(bpX); }, "copy", "BrackleEditordata {T} (o", "(BP X"},
        {"compile", [&](D3CommandClient& c) { c.CompileItem(false, bpX); }, "compile", "BP X", ""},
        {"flash", [&](D3CommandClient& c) { c.CompileItem(true, dmBpX); }, "compile", "DM,BP, X (o", ""},
        {"flash without account", [&](D3CommandClient& c) { c.CompileItem(true, bpX); }, "compile", "BP X (o",
         ""},
        {"catalog file",
         [&](D3CommandClient& c) {
             c.CatalogItem({"", "BP", ""}, false);
         },
         "catalog", "BP ", ""},
        {"decatalog", [&](D3CommandClient& c) { c.CatalogItem(dmBpX, true); }, "decatalog", "DM,BP, X", ""},
        {"delete", [&](D3CommandClient& c) { c.DeleteItem(bpX); }, "delete", "BP X", ""},
        {"md entry",
         [&](D3CommandClient& c) {
             c.ReadMDEntry({"", "", "X"});
         },
         "ct", "md X", ""},
        {"md entry of account",
         [&](D3CommandClient& c) {
             c.ReadMDEntry({"DM", "", "X"});
         },
         "ct", "DM,md, X", ""},
        {"md look-up",
         [&](D3CommandClient& c) {
             c.LookupSourceFromMD({"", "", "X"});
         },
         "ct ", "md X", ""},
        {"item list",
         [&](D3CommandClient& c) {
             c.QueryItemList({"", "BP", "A?B*"});
         },
         "list ", "BP with a0 = \"[AB]\" (nshb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        requests.clear();
        // Re-armed for each case, so every load finds its transfer file and finishes after its
        // single request.
        ServeItem("line\n");
        c.run(client);
        ASSERT_EQ(requests.size(), 1u);
        const Request& request = requests[0];
        // Read after the call, so it names the transfer file the request just used.
        const std::string transfer = fs::path(client.WorkingFile()).filename().string();
        auto expand = [&](std::string text) {
            const size_t at = text.find("{T}");
            return at == std::string::npos ? text : text.replace(at, 3, transfer);
        };
        EXPECT_EQ(request.raw,
                  BuildCommandPacket("PickBasicRichEdit1", "", c.verb, expand(c.arg1), expand(c.arg2)));
        // These 24 bytes are the leading byte, the 18-character sender, a separator, "11", a
        // separator, and the separator that closes the empty logic field.
        EXPECT_EQ(request.raw.substr(0, 24), "\x9FPickBasicRichEdit1\x03"
                                             "11\x03\x03");
        ASSERT_EQ(request.fields.size(), 6u);
        EXPECT_EQ(request.fields[3], c.verb);
        EXPECT_EQ(request.fields[4], expand(c.arg1));
        EXPECT_EQ(request.fields[5], expand(c.arg2));
    }
}

// The name lays out day, month and year, then hour, minute and second, then milliseconds padded to
// three digits, then the number unpadded. The counter is shared by the whole program, so the loop
// draws values until it reaches 99999, after which the next draw is 1. MakeRequestName then adds
// Random's 0 to the next counter value, 2, and appends just "2" after the 17 clock digits.
TEST(RequestName, DateDigitsThenNumberAndCounterWraps)
{
    EXPECT_EQ(FormatRequestName({2026, 3, 7, 9, 5, 4, 32}, 123), "07032026090504032123");
    // Run the program-wide counter up to its end; it then starts again at 1.
    int value = 0;
    for (int i = 0; i < 100000 && value != 99999; ++i)
        value = TakeRequestCounter();
    ASSERT_EQ(value, 99999);
    EXPECT_EQ(TakeRequestCounter(), 1);
    FakeEnvironment environment;
    const std::string name = MakeRequestName(environment); // random 0 + counter 2
    EXPECT_EQ(name, "070320260905040322");
}

// A copy's reply comes back with its lines joined and the CR LF pairs removed. A compile's reply
// comes back as it arrived. An empty reply stays empty for a copy but comes back as a lone CR LF
// for ct. Each response file is gone once it has been read.
TEST_F(ClientTest, ReplyLinesJoinPerVerb)
{
    server = [](const Request&) { return std::optional<std::string>("one\r\ntwo\r\n"); };
    EXPECT_EQ(client.SendExecute("copy", "a", "b", 5000), "onetwo");
    EXPECT_EQ(client.SendExecute("compile", "a", "", 5000), "one\r\ntwo\r\n");
    server = [](const Request&) { return std::optional<std::string>(""); };
    EXPECT_EQ(client.SendExecute("copy", "a", "b", 5000), "");
    EXPECT_EQ(client.SendExecute("ct", "a", "", 5000), "\r\n");
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "the response is deleted after reading";
}

// The 3000 ms asked for is raised to 5000, and the first question comes after that first period.
// The hook grants one more period of the same length, so the second question comes another 5000 ms
// later. A time-out of 200000 is lowered to 120000.
TEST_F(ClientTest, WaitIsClampedAndAsksBeforeGivingUp)
{
    server = [](const Request&) { return std::nullopt; };
    std::vector<std::pair<int, int>> questions; // time-out, ms slept when asked
    int extraPeriods = 1;
    client.onTimeout = [&](int timeOut, int& newTimeout) {
        questions.emplace_back(timeOut, environment.sleptMs);
        // The first answer keeps the same time-out; the second answers -1, which ends the wait.
        newTimeout = extraPeriods-- > 0 ? timeOut : -1;
    };
    EXPECT_THROW(
        {
            try {
                client.SendExecute("compile", "BP X", "", 3000);
            } catch (const D3CommandError& e) {
                // The request had been taken, so it may yet be carried out.
                EXPECT_STREQ(e.what(), "Response timed out.\r\nThe server may still have done the request.");
                throw;
            }
        },
        D3CommandError);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], std::make_pair(5000, 5100)); // 500 ms, then 23 polls of 200 ms
    EXPECT_EQ(questions[1], std::make_pair(5000, 5100 + 5000));
    // The unanswered request is withdrawn so that it cannot run later.
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    questions.clear();
    // Reset so the second call's sleeps are counted from zero.
    environment.sleptMs = 0;
    EXPECT_THROW(client.SendExecute("compile", "BP X", "", 200000), D3CommandError);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first, 120000);
}

// No one takes the request, and no question hook is set. After 5100 ms of counted sleep the client
// gives up and deletes its own ".cmd", leaving the directory empty.
TEST_F(ClientTest, TimeOutWithoutQuestionRemovesWaitingCommand)
{
    environment.onSleep = nullptr; // nobody relays
    EXPECT_THROW(client.SendExecute("delete", "BP X", "", 5000), D3CommandError);
    EXPECT_EQ(environment.sleptMs, 5100);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// The first sleep deletes the whole command directory. The client must stop with the path error
// without asking the hook or polling on toward its time-out, which keeps the counted sleep under
// 1000 ms.
TEST_F(ClientTest, VanishedCommandDirectoryEndsTheWaitAtOnce)
{
    bool asked = false;
    client.onTimeout = [&](int, int&) { asked = true; };
    environment.onSleep = [this] { fs::remove_all(dir.Path()); };
    try {
        client.CompileItem(false, {"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "d3 Command Path does not exist or User does not have permission.");
    }
    EXPECT_FALSE(asked);
    EXPECT_LT(environment.sleptMs, 1000);
}

// kHuge is 64 MiB, and the test relies on that size being more than the client will read. The
// compile gets an oversized response and must fail with a read error. The load gets a normal reply
// but an oversized transfer file, and must leave the text, the unsaved state and the empty working
// file as they were.
TEST_F(ClientTest, OversizedResponseOrItemIsRefusedAndNothingChanges)
{
    constexpr std::uintmax_t kHuge = std::uintmax_t(64) << 20; // sparse: takes no room on disk
    server = [this](const Request& request) -> std::optional<std::string> {
        if (request.fields[3] == "copy") {
            // substr(19) removes "(BrackleEditordata " and leaves the transfer file's name.
            const std::string transfer = dir.Path() + request.fields[5].substr(19);
            WriteWhole(transfer, "x\n");
            fs::resize_file(transfer, kHuge);
            return "[805] 1 item copied\r\n";
        }
        WriteWhole(dir.Path() + request.name + ".resp", "");
        fs::resize_file(dir.Path() + request.name + ".resp", kHuge);
        return std::nullopt;
    };
    try {
        client.CompileItem(false, {"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Command Read Error :", 0), 0u) << e.what();
    }

    document.lines = {"kept"};
    document.saved = false;
    EXPECT_THROW(client.LoadD3Item({"", "BP", "X"}), D3CommandError);
    EXPECT_EQ(document.lines, std::vector<std::string>{"kept"});
    EXPECT_FALSE(document.saved);
    EXPECT_EQ(client.WorkingFile(), "");
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "neither file is left behind";
}

// An empty path, a lone slash and a double slash all count as unset. A path to a missing directory
// gets the existence error instead. With no path, a save fails before any transfer file is made.
TEST_F(ClientTest, CommandPathErrors)
{
    struct Case
    {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"", "d3 Command Path not set."},
        {"/", "d3 Command Path not set."},
        {"//", "d3 Command Path not set."},
        {dir.Path() + "missing", "d3 Command Path does not exist or User does not have permission."},
    };
    for (const Case& c : cases) {
        client.setD3CommandPath(c.path);
        try {
            client.CompileItem(false, {"", "BP", "X"});
            ADD_FAILURE() << c.path;
        } catch (const D3CommandError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.path;
        }
    }
    client.setD3CommandPath("");
    EXPECT_EQ(client.d3CommandPath(), "");
    EXPECT_THROW(client.SaveD3Item({"", "BP", "X"}), D3CommandError);
    EXPECT_EQ(client.WorkingFile(), "") << "no transfer file is made outside a command directory";
}

TEST_F(ClientTest, ArgumentsThatWouldBreakThePacketAreRefused)
{
    // Each name holds one of 0x03, 0x9F, 0x9B, CR or LF. Every compile must be refused with
    // "cannot carry" in its message before any request reaches the directory.
    for (const char* item : {"A\x03"
                             "B",
                             "A\x9F", "A\x9B", "A\rB", "A\nB"}) {
        try {
            client.CompileItem(false, {"", "BP", item});
            ADD_FAILURE() << "accepted";
        } catch (const D3CommandError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot carry"), std::string::npos);
        }
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(ClientTest, ControllingConnectorIsTheLastComponent)
{
    // The connector is the last component of the path: a trailing slash is skipped, an empty path
    // gives an empty name, and a bare drive gives nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/tarn/Conn%3A1", "Conn%3A1"},
        {"/opt/tarn/Conn/", "Conn"},
        {"", ""},
        {"C:", ""}, // nothing after the drive
    };
    for (const auto& [path, connector] : cases) {
        client.setD3CommandPath(path);
        EXPECT_EQ(client.ControllingConnector(), connector) << path;
    }
}

// Two failures come first: a not-on-file reply, and then a copy reported done with no transfer
// file, which raises the reply followed by "Cannot open file". Neither failure touches the text,
// the saved flag, the current item, the working file or the local name. A good load then replaces
// the lines, marks the document saved, turns line numbers off, clears the local name and creates
// the working file. ClearDocument removes that file and resets the item.
TEST_F(ClientTest, LoadReplacesDocumentOnlyWhenTheItemArrived)
{
    document.lines = {"old text"};
    document.saved = false;
    client.CurrentItem = {"", "BP", "OLD"};

    server = [](const Request&) { return std::optional<std::string>("[401] Item 'X' not on file.\r\n"); };
    EXPECT_THROW(client.LoadD3Item({"", "BP", "X"}), D3CommandError);
    // The reply said the item was copied, but no transfer file came.
    server = [](const Request&) { return std::optional<std::string>("[805] 1 item copied\r\n"); };
    try {
        client.LoadD3Item({"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("[805] 1 item copied\r\nCannot open file", 0), 0u) << e.what();
    }
    EXPECT_EQ(document.lines, std::vector<std::string>{"old text"});
    EXPECT_FALSE(document.saved);
    EXPECT_EQ(client.CurrentItem, (Td3Filename{"", "BP", "OLD"}));
    EXPECT_EQ(client.WorkingFile(), "") << "a local text does not become a D3 one by a failed load";
    EXPECT_EQ(document.localFileName, "local.txt");

    ServeItem("line 1\r\nline 2\r\n");
    document.showNumbers = true;
    EXPECT_TRUE(client.LoadD3Item({"DM", "BP", "X"}));
    EXPECT_EQ(document.lines, (std::vector<std::string>{"line 1", "line 2"}));
    EXPECT_TRUE(document.saved);
    EXPECT_FALSE(document.showNumbers);
    EXPECT_EQ(document.localFileName, "");
    EXPECT_EQ(client.CurrentItem, (Td3Filename{"DM", "BP", "X"}));
    EXPECT_TRUE(fs::exists(client.WorkingFile()));

    // A failed load over a D3 document keeps its transfer file and its place.
    const std::string workingFile = client.WorkingFile();
    server = [](const Request&) { return std::optional<std::string>("[401] Item 'Y' not on file.\r\n"); };
    EXPECT_THROW(client.LoadD3Item({"DM", "BP", "Y"}), D3CommandError);
    EXPECT_EQ(client.WorkingFile(), workingFile);
    EXPECT_TRUE(fs::exists(workingFile));
    EXPECT_EQ(client.CurrentItem, (Td3Filename{"DM", "BP", "X"}));

    client.ClearDocument();
    EXPECT_EQ(client.CurrentItem, Td3Filename{});
    EXPECT_EQ(client.WorkingFile(), "");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// The md reply's attribute 004 "BP PROG2" turns a load of PROG with a blank file name into a copy
// of BP PROG2. With a wildcard, the list reply goes to onChooseItem, and the chosen AB2 is copied.
// An empty choice returns false after the list request alone. A [202] reply to the look-up becomes
// "No Reference to Item" naming PROG.
TEST_F(ClientTest, LoadFindsFileThroughMasterDictionaryAndItemThroughList)
{
    server = [this](const Request& request) -> std::optional<std::string> {
        if (request.fields[3] == "ct ")
            return "\r\n    PROG\r\n001 V\r\n004 BP PROG2\r\n";
        if (request.fields[3] == "list ")
            return "BP\r\n\r\nAB1\r\nAB2\r\n";
        WriteWhole(dir.Path() + request.fields[5].substr(19), "x\n");
        return "[805] 1 item copied";
    };
    EXPECT_TRUE(client.LoadD3Item({"", " ", "PROG"}));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fields[4], "md PROG");
    EXPECT_EQ(requests[1].fields[4], "BP PROG2 (o");

    requests.clear();
    std::string shownList;
    client.onChooseItem = [&](const std::string& reply) {
        shownList = reply;
        return std::string("AB2");
    };
    EXPECT_TRUE(client.LoadD3Item({"", "BP", "AB*"}));
    EXPECT_EQ(shownList, "BP\r\n\r\nAB1\r\nAB2\r\n");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].fields[4], "BP AB2 (o");

    requests.clear();
    client.onChooseItem = [](const std::string&) { return std::string(); };
    EXPECT_FALSE(client.LoadD3Item({"", "BP", "AB*"}));
    EXPECT_EQ(requests.size(), 1u) << "cancelling the list sends nothing more";

    server = [](const Request&) { return std::optional<std::string>("[202] 'PROG' not on file.\r\n"); };
    try {
        client.LoadD3Item({"", "", "PROG"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "No Reference to Item \r\n \"PROG\"");
    }
}

TEST_F(ClientTest, LookupSourceFromMDReadsTheThreeFieldForm)
{
    // The 004 line has blanks around its commas and a trailing blank, yet yields three trimmed
    // parts.
    server = [](const Request&) {
        return std::optional<std::string>("\r\n    P\r\n001 V\r\n004 DM , BP , PROG \r\n");
    };
    EXPECT_EQ(client.LookupSourceFromMD({"", "", "P"}), (Td3Filename{"DM", "BP", "PROG"}));
    requests.clear();
    // With this address the look-up sends nothing and hands the address back unchanged.
    EXPECT_EQ(client.LookupSourceFromMD({"A", "", "P*"}), (Td3Filename{"A", "", "P*"}));
    EXPECT_TRUE(requests.empty());
}

TEST_F(ClientTest, SourceFromMDEntryReadsOnlyTheAttribute004Line)
{
    struct Case
    {
        const char* reply;
        bool found;
        Td3Filename result;
    };
    const Case cases[] = {
        {"\r\n    P\r\n001 V\r\n004 DM,BP, PROG\r\n", true, {"DM", "BP", "PROG"}},
        {"\r\n    P\r\n004 BP PROG2\r\n005 X Y\r\n", true, {"", "BP", "PROG2"}},
        // A file name alone: the blanks of later lines do not leak into the item.
        {"\r\n    P\r\n004 BP\r\n005 X Y\r\n", true, {"", "", "P"}},
        {"\r\n    P\r\n001 V\r\n", false, {"", "", "P"}},
        {"\r\n    P\r\n001 X1004 BP Q\r\n", false, {"", "", "P"}},
    };
    for (const Case& c : cases) {
        server = [&](const Request&) { return std::optional<std::string>(c.reply); };
        Td3Filename address{"", "", "P"};
        EXPECT_EQ(client.SourceFromMDEntry(address), c.found) << c.reply;
        EXPECT_EQ(address, c.result) << c.reply;
    }
}

// A NUL is refused before any request is sent, and the message names the line. A good save uploads
// each line ending in LF, the empty last one included. Line numbers are switched off for the save
// and then back on. A later refused save clears the saved flag, reports the reply with its CR LF
// removed, and keeps the same working file.
TEST_F(ClientTest, SaveWritesLfLinesAndKeepsLineNumbers)
{
    // A NUL would cut its line short on the server: the save is refused, naming the line.
    document.lines = {"A = 1", std::string("B\0junk", 6), ""};
    try {
        client.SaveD3Item({"", "BP", "X"});
        ADD_FAILURE() << "saved";
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "Working file : Line 2 holds a NUL character, which the server cannot keep.");
    }
    EXPECT_TRUE(requests.empty());

    document.lines = {"A = 1", "B", ""};
    document.showNumbers = true;
    std::string uploaded;
    server = [&](const Request& request) -> std::optional<std::string> {
        // fields[4] is "BrackleEditordata <transfer> (o": the 18-character prefix and the
        // 3-character " (o" are cut to leave the name.
        uploaded = ReadWhole(dir.Path() + request.fields[4].substr(18, request.fields[4].size() - 18 - 3));
        return "[805] 1 item(s) copied";
    };
    EXPECT_TRUE(client.SaveD3Item({"", "BP", "X"}));
    EXPECT_EQ(uploaded, "A = 1\nB\n\n");
    EXPECT_TRUE(document.showNumbers);
    EXPECT_EQ(document.numberSwitches, (std::vector<bool>{false, true}));
    EXPECT_TRUE(document.saved);
    const std::string workingFile = client.WorkingFile();
    EXPECT_TRUE(fs::exists(workingFile)) << "the transfer file stays with the document";

    server = [](const Request&) {
        return std::optional<std::string>("[201] ERROR: Not in Scrivel.command.\r\n");
    };
    try {
        client.SaveD3Item({"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "[201] ERROR: Not in Scrivel.command.");
    }
    EXPECT_FALSE(document.saved);
    EXPECT_EQ(client.WorkingFile(), workingFile) << "the document keeps one transfer file";
}

// Expects three requests: a copy of the text into the temp file under the transfer name (with a
// lower-case source name), a compile of it there, and a delete. The upload ends its lines in CR
// LF, unlike a save's LF. The compile error is raised as it came. Afterwards no file remains, the
// working file is empty and CurrentItem is unchanged.
TEST_F(ClientTest, CheckSyntaxCompilesATemporaryCopyAndCleansUp)
{
    document.lines = {"PRINT 'X'", "END"};
    client.CurrentItem = {"", "BP", "X"};
    std::string uploaded;
    server = [&](const Request& request) -> std::optional<std::string> {
        if (request.fields[3] == "copy") {
            // substr(6) removes "(temp " and leaves the transfer name.
            uploaded = ReadWhole(dir.Path() + request.fields[5].substr(6));
            return "[805] 1 item(s) copied";
        }
        if (request.fields[3] == "compile")
            return "[B105] Line 1: unbalanced quotes.\r\n";
        return "'T' deleted.";
    };
    try {
        client.CheckSyntax();
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "[B105] Line 1: unbalanced quotes.\r\n");
    }
    ASSERT_EQ(requests.size(), 3u);
    const std::string transfer = requests[0].fields[5].substr(6);
    EXPECT_EQ(requests[0].fields[4], "brackleeditordata " + transfer + " (o");
    EXPECT_EQ(requests[0].fields[5], "(temp " + transfer);
    EXPECT_EQ(requests[1].fields[4], "temp " + transfer);
    EXPECT_EQ(requests[2].fields[3], "delete");
    EXPECT_EQ(requests[2].fields[4], "temp " + transfer);
    EXPECT_EQ(uploaded, "PRINT 'X'\r\nEND\r\n");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_EQ(client.WorkingFile(), "");
    EXPECT_EQ(client.CurrentItem, (Td3Filename{"", "BP", "X"}));
}

// A missing item or a missing file name makes DeleteItem return false without sending anything.
TEST_F(ClientTest, DeleteWithoutItemSendsNothing)
{
    EXPECT_FALSE(client.DeleteItem({"", "BP", ""}));
    EXPECT_FALSE(client.DeleteItem({"", "", "X"}));
    EXPECT_TRUE(requests.empty());
}

// A text not yet bound to an item stays unbound when its first save fails, however it fails, and
// leaves no transfer file; a bound one keeps its item's transfer file.
TEST_F(ClientTest, AFailedSaveLeavesTheDocumentBoundWhereItWas)
{
    document.lines = {"PRINT 1"};
    document.saved = false;
    const std::function<std::optional<std::string>(const Request&)> failures[] = {
        [](const Request&) { return std::optional<std::string>("[201] Error in Data Transfer.\r\n"); },
        [](const Request&) { return std::optional<std::string>(); }, // never answered
    };
    // The silent server runs the save to its time-out, counted by FakeEnvironment rather than
    // waited.
    for (const auto& failure : failures) {
        server = failure;
        EXPECT_THROW(client.SaveD3Item({"", "BP", "X"}), D3CommandError);
        EXPECT_EQ(client.WorkingFile(), "");
        EXPECT_FALSE(document.saved);
        EXPECT_EQ(document.localFileName, "local.txt");
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }

    // Once a save binds the document, a refused save to another item keeps the bound transfer
    // file.
    server = [](const Request&) { return std::optional<std::string>(kAllGood); };
    ASSERT_TRUE(client.SaveD3Item({"", "BP", "X"}));
    const std::string bound = client.WorkingFile();
    ASSERT_NE(bound, "");
    document.lines = {"PRINT 2"};
    server = failures[0];
    EXPECT_THROW(client.SaveD3Item({"", "BP", "Y"}), D3CommandError);
    EXPECT_EQ(client.WorkingFile(), bound);
    EXPECT_TRUE(fs::exists(bound));
}

// A save counts only when the server copied the item: a refused copy ("0 item(s) copied") or any
// other answer leaves the document unsaved, whatever it was before, and is shown as the reply.
TEST_F(ClientTest, ARefusedCopyNeverMarksTheDocumentSaved)
{
    document.lines = {"PRINT 1"};
    for (const std::string answer :
         {"[805] 0 item(s) copied", "[805] 1 item copied", "[201] Error in Data Transfer."}) {
        for (const bool savedBefore : {true, false}) {
            SCOPED_TRACE(answer + (savedBefore ? ", saved before" : ", unsaved before"));
            document.saved = savedBefore;
            server = [answer](const Request&) { return std::optional<std::string>(answer + "\r\n"); };
            try {
                client.SaveD3Item({"", "BP", "X"});
                ADD_FAILURE() << "the save succeeded";
            } catch (const D3CommandError& e) {
                // A copy's reply lines are joined, so the message is the answer without its
                // trailing CR LF.
                EXPECT_EQ(e.what(), answer) << "the reply of a copy, its lines joined";
            }
            EXPECT_FALSE(document.saved);
        }
    }
    server = [](const Request&) { return std::optional<std::string>("[805] 1 Item(s) Copied\r\n"); };
    EXPECT_TRUE(client.SaveD3Item({"", "BP", "X"}));
    EXPECT_TRUE(document.saved);
}

// Compile, catalog and delete raise the reply with CR LF appended even though the reply itself has
// none.
TEST_F(ClientTest, FailedSuccessTestRaisesTheReply)
{
    server = [](const Request&) { return std::optional<std::string>("[202] 'X' not on file."); };
    const std::function<void()> operations[] = {
        [&] {
            client.CompileItem(false, {"", "BP", "X"});
        },
        [&] {
            client.CatalogItem({"", "BP", "X"}, false);
        },
        [&] {
            client.DeleteItem({"", "BP", "X"});
        },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE();
        } catch (const D3CommandError& e) {
            EXPECT_STREQ(e.what(), "[202] 'X' not on file.\r\n");
        }
    }
}

// The server's text is Windows-1252; every message the user is shown is UTF-8, converted where the
// reply becomes one. The item's name in a message is the server's text too.
TEST_F(ClientTest, FailuresCarryTheServersTextAsUtf8)
{
    // Replies echo arg1 between Windows-1252 bytes, so each expected message is the UTF-8 form of
    // the reply. The look-up gets "no entry". The refused-character message converts the item name
    // as well.
    server = [](const Request& request) {
        return std::optional<std::string>(
            request.fields[3] == "ct " ? "no entry" : "[401] \x93" + request.fields[4] + "\x94 \x80");
    };
    struct Case
    {
        std::function<void()> operation;
        std::string message;
    };
    const Case cases[] = {
        {[&] {
             client.CompileItem(false, {"", "BP", "B\xFCro"});
         },
         "[401] \xE2\x80\x9C"
         "BP B\xC3\xBCro\xE2\x80\x9D \xE2\x82\xAC\r\n"},
        {[&] {
             client.LoadD3Item({"", "BP", "\x8A"});
         },
         "[401] \xE2\x80\x9C"
         "BP \xC5\xA0 (o\xE2\x80\x9D \xE2\x82\xAC"},
        {[&] {
             client.LoadD3Item({"", "", "\x9A"});
         },
         "No Reference to Item \r\n \"\xC5\xA1\""},
        {[&] {
             client.CompileItem(false, {"", "BP", "\x80\x9F"});
         },
         "A command cannot carry the characters 0x03, 0x9F, 0x9B, CR or LF: compile BP \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        try {
            c.operation();
            ADD_FAILURE();
        } catch (const D3CommandError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Links, pipes and devices that someone else put into the command directory are never written
// through, waited on or read without end; each exchange ends with a clear error and nothing of the
// document changes.
TEST_F(ClientTest, PlantedFilesInTheCommandDirectoryAreNeverFollowedOrWaitedOn)
{
    // The victim file sits outside the command directory and must still read "precious" at the
    // end. Each case plants a FIFO or a symbolic link at the response or transfer path, and the
    // server returns nullopt so the client meets the planted file itself. Response cases must name
    // "not a regular file" or "symbolic link"; transfer cases fail with the copy reply.
    const std::string victim = fs::path(dir.Path()).parent_path().string() + "-victim";
    WriteWhole(victim, "precious");
    struct Case
    {
        const char* label;
        std::function<void(const std::string& response, const std::string& transfer)> plant;
        bool load; // a load, else a compile
        const char* error;
    };
    // Opening a FIFO to read waits for a writer, so a client that opened this file to read it
    // would hang there.
    const auto fifo = [](const std::string& path) { ::mkfifo(path.c_str(), 0600); };
    const auto link = [](const char* target) {
        return [target](const std::string& path) { fs::create_symlink(target, path); };
    };
    const Case cases[] = {
        {"response is a pipe", [&](const std::string& r, const std::string&) { fifo(r); }, false,
         "not a regular file"},
        {"response links to a device",
         [&](const std::string& r, const std::string&) { link("/dev/zero")(r); }, false, "symbolic link"},
        {"response links to a file elsewhere",
         [&](const std::string& r, const std::string&) { link(victim.c_str())(r); }, false, "symbolic link"},
        {"transfer file is a pipe",
         [&](const std::string& r, const std::string& t) {
             fifo(t);
             WriteWhole(r, "[805] 1 item copied\r\n");
         },
         true, "[805] 1 item copied"},
        {"transfer file links elsewhere",
         [&](const std::string& r, const std::string& t) {
             link(victim.c_str())(t);
             WriteWhole(r, "[805] 1 item copied\r\n");
         },
         true, "[805] 1 item copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        document.lines = {"kept"};
        server = [&](const Request& request) -> std::optional<std::string> {
            // Only a copy has a transfer name; for a compile this is empty, and that case's plant
            // never uses it.
            const std::string transfer =
                request.fields[3] == "copy" ? dir.Path() + request.fields[5].substr(19) : std::string();
            c.plant(dir.Path() + request.name + ".resp", transfer);
            return std::nullopt;
        };
        try {
            if (c.load)
                client.LoadD3Item({"", "BP", "X"});
            else
                client.CompileItem(false, {"", "BP", "X"});
            ADD_FAILURE() << "no error";
        } catch (const D3CommandError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(document.lines, std::vector<std::string>{"kept"});
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    EXPECT_EQ(ReadWhole(victim), "precious");

    // A save writes its transfer file anew even where links stand under its name and beside it.
    server = [](const Request&) { return std::optional<std::string>(kAllGood); };
    // After a good save, the working file and its ".tmp" sibling are replaced by links to the
    // victim. The next save must still produce a real file holding the new text.
    document.lines = {"new text"};
    ASSERT_TRUE(client.SaveD3Item({"", "BP", "X"}));
    const std::string working = client.WorkingFile();
    fs::remove(working);
    fs::create_symlink(victim, working);
    fs::create_symlink(victim, working + ".tmp");
    ASSERT_TRUE(client.SaveD3Item({"", "BP", "X"}));
    EXPECT_EQ(ReadWhole(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(working));
    EXPECT_EQ(ReadWhole(working), "new text\n");

    // So does a request, where a link waits under the name of its temporary file.
    const std::string last = client.MakeRequestName();
    // The clock is fixed and Random gives 0, so the next request's name is the last name's 17
    // clock digits followed by its number plus 1. A link is planted at that name's ".tmp".
    const std::string next = last.substr(0, 17) + std::to_string(std::stoi(last.substr(17)) + 1);
    fs::create_symlink(victim, dir.Path() + next + ".tmp");
    EXPECT_THROW(client.CompileItem(false, {"", "BP", "X"}), D3CommandError);
    EXPECT_EQ(ReadWhole(victim), "precious");
    fs::remove(victim);
}

// A full disk (a file size limit here) fails the write part-way: what was written is removed.
TEST_F(ClientTest, AFailedWriteLeavesNoPartialFile)
{
    // RLIMIT_FSIZE caps the size of any file written. 4096 bytes is far below the 1000-line
    // transfer file, at 36 bytes per line or 36000 in all. 40 bytes lets the later 2-byte transfer
    // file "x\n" through but not the request.
    struct Case
    {
        const char* label;
        rlim_t limit;
        const char* error;
    };
    const Case cases[] = {
        {"transfer file", 4096, "Working file : "},
        {"request", 40, "Command Write Error :"},
    };
    // Ignored so that a write past the limit fails with an error instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    document.lines.assign(1000, "      PRINT 'a line of the program'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = c.limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string message;
        try {
            client.SaveD3Item({"", "BP", "X"});
        } catch (const D3CommandError& e) {
            message = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
        // Only the document's own transfer file, once written whole, stays.
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().string(), client.WorkingFile());
        // The second case saves only "x", so only the request itself goes over 40 bytes.
        document.lines = {"x"};
    }
}

// The silent server lets the save time out after its request was taken. A response that turns up
// later under that name is removed by the next exchange. For a load that was given up on, both its
// transfer file and its response are removed.
TEST_F(ClientTest, ALateResponseIsRemovedWhenItTurnsUp)
{
    // The request is taken but not answered in time; the answer comes after the user gave up.
    std::string lateName;
    server = [&](const Request& request) -> std::optional<std::string> {
        lateName = request.name;
        return std::nullopt;
    };
    document.saved = false;
    try {
        client.SaveD3Item({"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "Response timed out.\r\nThe server may still have done the request.");
    }
    EXPECT_FALSE(document.saved);
    WriteWhole(dir.Path() + lateName + ".resp", "[805] 1 item(s) copied\r\n");

    server = [](const Request&) { return std::optional<std::string>(kAllGood); };
    EXPECT_TRUE(client.CompileItem(false, {"", "BP", "X"}));
    EXPECT_FALSE(fs::exists(dir.Path() + lateName + ".resp"));

    // A load given up on: its item file and its answer are removed when they come.
    server = [&](const Request& request) -> std::optional<std::string> {
        lateName = request.name + ".resp";
        return std::nullopt;
    };
    EXPECT_THROW(client.LoadD3Item({"", "BP", "Y"}), D3CommandError);
    // substr(19) removes "(BrackleEditordata " and leaves the given-up load's transfer name.
    const std::string transfer = requests.back().fields[5].substr(19);
    WriteWhole(dir.Path() + transfer, "late\n");
    WriteWhole(dir.Path() + lateName, "[805] 1 item copied\r\n");
    server = [](const Request&) { return std::optional<std::string>(kAllGood); };
    EXPECT_TRUE(client.CompileItem(false, {"", "BP", "X"}));
    EXPECT_FALSE(fs::exists(dir.Path() + transfer));
    EXPECT_FALSE(fs::exists(dir.Path() + lateName));
}

// With nobody relaying, the ".cmd" is never taken, so the time-out message lacks the sentence
// about the request perhaps having been done. A missing hook, a refusal and a throwing hook must
// each still leave the directory empty. The hook's runtime_error can reach the catch, so only a
// D3CommandError has its message checked.
TEST_F(ClientTest, EveryWayOfGivingUpLeavesNoCommand)
{
    environment.onSleep = nullptr; // nobody relays: the server has gone
    struct Case
    {
        const char* label;
        TSendExecuteTimeout question;
    };
    const Case cases[] = {
        {"no question", nullptr},
        {"the user says no", [](int, int& newTimeout) { newTimeout = -1; }},
        {"the question fails", [](int, int&) { throw std::runtime_error("window closed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        client.onTimeout = c.question;
        try {
            client.CompileItem(false, {"", "BP", "X"});
            ADD_FAILURE();
        } catch (const std::exception& e) {
            if (dynamic_cast<const D3CommandError*>(&e)) {
                EXPECT_STREQ(e.what(), "Response timed out."); // never passed on, so never done
            }
        }
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}

TEST_F(ClientTest, AnItemOfTooManyLinesIsNotLoaded)
{
    // kMaxItemLines + 1 newlines make that many empty lines, one more than allowed. The error
    // starts with the copy reply, and exactly kMaxItemLines lines still load.
    ServeItem(std::string(kMaxItemLines + 1, '\n'));
    document.lines = {"kept"};
    try {
        client.LoadD3Item({"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "[805] 1 item copied\r\nThe item has more lines than the editor can hold.");
    }
    EXPECT_EQ(document.lines, std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    ServeItem(std::string(kMaxItemLines, '\n'));
    EXPECT_TRUE(client.LoadD3Item({"", "BP", "X"}));
    EXPECT_EQ(document.lines.size(), kMaxItemLines);
}

TEST_F(ClientTest, AnItemWithALineTooLongToTypeIntoIsNotLoaded)
{
    // A middle line one character over kMaxItemLineLength is refused with the copy reply in front.
    // A line of exactly that length loads.
    ServeItem("A\n" + std::string(kMaxItemLineLength + 1, 'x') + "\nB\n");
    document.lines = {"kept"};
    try {
        client.LoadD3Item({"", "BP", "X"});
        ADD_FAILURE();
    } catch (const D3CommandError& e) {
        EXPECT_STREQ(e.what(), "[805] 1 item copied\r\nThe item has a line longer than the editor can hold.");
    }
    EXPECT_EQ(document.lines, std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    ServeItem("A\n" + std::string(kMaxItemLineLength, 'x') + "\n");
    EXPECT_TRUE(client.LoadD3Item({"", "BP", "X"}));
    EXPECT_EQ(document.lines.at(1).size(), kMaxItemLineLength);
}

} // namespace
