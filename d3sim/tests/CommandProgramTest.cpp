/*
 * Drives the command program directly with verb and argument strings, checking each reply's kind,
 * its body lines and the echoed request name, along with what the verbs leave in the database.
 * Further tests cover the quote check behind compile and the loading of the demo seed directory.
 */
#include "d3sim/CommandProgram.h"

#include <gtest/gtest.h>

namespace {

// Ends every line with "|", so an empty body gives "" and a body of one empty line gives "|".
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "|";
    return text;
}

// Each test gets a fresh database: two BP items in DEMO, one with an unbalanced quote, and one
// item in DM for the account-prefixed "DM,BP," forms.
class Program : public ::testing::Test
{
protected:
    Program()
    {
        database.PutItem("DEMO", "BP", "HELLO", {"PRINT 'hi'", "END"});
        database.PutItem("DEMO", "BP", "BAD", {"* it's a comment", "PRINT \"x", "END"});
        database.PutItem("DM", "BP", "REMOTE", {"END"});
    }
    // Fixes the request name to R1, which every reply must carry back.
    d3sim::Reply Run(const std::string& verb, const std::string& arg1, const std::string& arg2 = "")
    {
        return program.Run("R1", verb, arg1, arg2);
    }

    d3sim::Database database;
    d3sim::CommandProgram program{database, "DEMO"};
};

// The cases share one database and run in order: catalog comes before ct and decatalog, and
// decatalog and delete each run twice so the second call meets an entry already gone. Loads into
// BrackleEditordata answer with kind 6.9 and the item lines after the target name; every other
// reply here is 6.1.
TEST_F(Program, VerbsAnswerWithTheTextsTheEditorLooksFor)
{
    struct Case
    {
        std::string verb, arg1, arg2;
        std::string kind;
        std::string body; // lines joined with "|"
    };
    const Case cases[] = {
        {"copy", "BP hello (o", "(BrackleEditordata T1", "6.9", "T1|PRINT 'hi'|END|"},
        {"copy", "DM,BP, REMOTE (o", "(BrackleEditordata T2", "6.9", "T2|END|"},
        {"copy", "BP NOPE (o", "(BrackleEditordata T1", "6.1", "[401] Item 'NOPE' not on file.|"},
        {"copy", "XX NOPE (o", "(BrackleEditordata T1", "6.1", "[401] File 'XX' not found.|"},
        {"copy", "BP HELLO (o", "(temp T3", "6.1", "[805] 1 item(s) copied|"},
        {"copy", "BP HELLO", "(BP BAD", "6.1", "[415] 'BAD' exists on file.|[805] 0 item(s) copied|"},
        {"copy", "BP HELLO (o", "(NOFILE X", "6.1",
         "[201] 'NOFILE' is not a file name.|[805] 0 item(s) copied|"},
        {"compile", "BP HELLO", "", "6.1", "BP HELLO|[241] Successful compile!  1 frame(s) used.|"},
        {"compile", "DEMO,BP, HELLO (o", "", "6.1",
         "BP HELLO|[241] Successful flash compile!  1 frame(s) used.|"},
        {"compile", "BP BAD", "", "6.1",
         "BP BAD|[B105] Line 2: unbalanced quotes.|[B100] Compilation aborted; no object code produced.|"},
        {"catalog", "BP HELLO", "", "6.1", "[244] 'HELLO' cataloged.|"},
        {"ct ", "md HELLO", "", "6.1", "|    HELLO|001 V|002 CC|003 |004 BP HELLO|"},
        {"decatalog", "BP HELLO", "", "6.1", "[244] 'HELLO' decataloged.|"},
        {"decatalog", "BP HELLO", "", "6.1", "[245] 'HELLO' has no catalog entry.|"},
        {"ct", "DEMO,md, HELLO", "", "6.1", "[202] 'HELLO' not on file.|"},
        {"list ", "BP with a0 = \"[L]\" (nshb", "", "6.1", "BP||HELLO|"},
        {"list ", "DM,BP, with a0 = \"[]\" (nshb", "", "6.1", "BP||REMOTE|"},
        {"delete", "BP BAD", "", "6.1", "'BAD' deleted.|"},
        {"delete", "BP BAD", "", "6.1", "[202] 'BAD' not on file.|"},
        {"frobnicate", "x", "", "6.1", "[3] Verb 'frobnicate' is not known.|"},
    };
    for (const Case& c : cases) {
        const d3sim::Reply reply = Run(c.verb, c.arg1, c.arg2);
        EXPECT_EQ(reply.kind, c.kind) << c.verb << " " << c.arg1;
        EXPECT_EQ(Joined(reply.body), c.body) << c.verb << " " << c.arg1;
        EXPECT_EQ(reply.requestName, "R1");
    }
}

TEST_F(Program, CatalogOfAWholeFileAndTheUploadedItem)
{
    // Catalog with no item name covers each item in the file, here BAD then HELLO; the md entry's
    // fourth line keeps the source as written, account prefix included.
    EXPECT_EQ(Joined(Run("catalog", "BP ").body), "[244] 'BAD' cataloged.|[244] 'HELLO' cataloged.|");
    EXPECT_EQ(database.GetItem("DEMO", "md", "BAD")->at(3), "BP BAD");
    EXPECT_EQ(Joined(Run("catalog", "DM,BP, REMOTE").body), "[244] 'REMOTE' cataloged.|");
    EXPECT_EQ(database.GetItem("DEMO", "md", "REMOTE")->at(3), "DM,BP, REMOTE");

    // An upload stored under T9 becomes the source of a copy into another account's file.
    program.StoreUpload("T9", {"NEW", "END"});
    EXPECT_EQ(Joined(Run("copy", "BrackleEditordata T9 (o", "(DM,BP, NEWONE").body),
              "[805] 1 item(s) copied|");
    EXPECT_EQ(database.GetItem("DM", "BP", "NEWONE"), (d3sim::ItemLines{"NEW", "END"}));
}

TEST_F(Program, ItemThatAFrameCannotCarryIsRefused)
{
    // The item holds the byte \x9B, which ends reply frames on the wire, so loading it draws a 401
    // reply instead of item lines.
    database.PutItem("DEMO", "BP", "ODD", {"PRINT \"\x9B\""});
    const d3sim::Reply reply = Run("copy", "BP ODD (o", "(BrackleEditordata T1");
    EXPECT_EQ(reply.kind, "6.1");
    EXPECT_NE(Joined(reply.body).find("[401]"), std::string::npos);
}

TEST(CompileErrors, UnbalancedQuotesOutsideComments)
{
    // Quotes in lines starting with *, ! or REM, or after ";*", are not counted, and backslashes
    // pair up like quotes.
    EXPECT_TRUE(
        d3sim::CompileErrors({"* don't", "! it's", "REM can't", "X = 'a' : \"b\" : \\c\\ ;* it's"}).empty());
    EXPECT_EQ(
        d3sim::CompileErrors({"X = 1", "Y = 'a", "Z = \"it's\"", "PRINT \\x"}),
        (std::vector<std::string>{"[B105] Line 2: unbalanced quotes.", "[B105] Line 4: unbalanced quotes."}));
}

TEST(Seed, DemoDataLoadsAndCompiles)
{
    d3sim::Database database;
    database.LoadSeedDirectory(D3SIM_DEMO_DIR);
    EXPECT_EQ(database.DefaultAccount(), "DEMO");
    // The file is named "bp" here, "BP" and "MD" below, against "md" in the fixture, so these
    // lookups match file names whatever their case.
    const std::vector<std::string> programs = database.ItemNames("DEMO", "bp");
    EXPECT_EQ(programs, (std::vector<std::string>{"HELLO", "SHOWDATE", "TOTALS"}));
    for (const std::string& name : programs)
        EXPECT_TRUE(d3sim::CompileErrors(*database.GetItem("DEMO", "BP", name)).empty()) << name;
    EXPECT_EQ(database.GetItem("DEMO", "MD", "HELLO")->at(3), "BP HELLO");
    // A seed directory that is not there throws instead of leaving an empty database.
    EXPECT_THROW(database.LoadSeedDirectory(D3SIM_DEMO_DIR "/missing"), std::runtime_error);
}

} // namespace
