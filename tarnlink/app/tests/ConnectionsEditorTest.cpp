/*
 * Exercises TConnectionsEditor over profiles kept as "<name>.d3c" files in a scratch directory.
 * TitleChanged takes a name, loads that profile into fields, the action grid and the key-map
 * table, and returns true only when a profile with a host was found. CellEdited, the action
 * buttons and AddAction change the grid and the profile in memory, and Save checks the fields
 * before writing the whole profile, which a fresh editor then reads back. Files are written and
 * read raw, so each expected text shows the exact order and "\r\n" line ends of a saved profile.
 */
#include "tarnlink/app/core/ConnectionsEditor.h"
#include "tarnlink/app/core/RemoteFormLogic.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

class Editor : public ::testing::Test
{
protected:
    void WriteProfile(const std::string& name, const std::string& text)
    {
        // Names are appended straight to the scratch path, which therefore ends in a separator.
        WriteWhole(dir.Path() + name + ".d3c", text);
    }
    std::string Profile(const std::string& name) const { return ReadWhole(dir.Path() + name + ".d3c"); }
    // The See Text column from row 1 to the last non-empty row.
    std::vector<std::string> SeeTexts() const
    {
        // Row 0 is the header and is skipped; a row counts when either cell has text, so a row
        // holding only an action yields an empty string, and blank rows are passed over.
        std::vector<std::string> texts;
        for (size_t row = 1; row < editor.GridCells().size(); ++row)
            if (!editor.GridCells()[row][0].empty() || !editor.GridCells()[row][1].empty())
                texts.push_back(editor.GridCells()[row][0]);
        return texts;
    }

    // The key-map editor's table as key-map lines.
    std::string KeyMapLines() { return SaveKeyMap(editor.KeyMapTable()); }

    TempDirectory dir;
    // Declared after dir so the directory exists before the editor is built on its path.
    TConnectionsEditor editor{dir.Path()};
};

const char kProd[] = "PORT=2323\r\nCONNECTMETHOD=1\r\nHOST=d3.example\r\nQUORL=2;phrase\r\n"
                     "KEYMAP_EX-F2=x\r\nlogin:=user<13>\r\npassword:=pw<13>\r\nSCRIVELCHECK=y\r\n";

} // namespace

TEST_F(Editor, ShowsAProfileWithAHost)
{
    WriteProfile("Prod", kProd);
    EXPECT_FALSE(editor.ActionPanelVisible());
    // Before any name is chosen the grid has 20 rows; loading a profile resizes it to 10, as
    // checked further down.
    EXPECT_EQ(editor.GridCells().size(), 20u);
    EXPECT_TRUE(editor.TitleChanged("Prod"));
    EXPECT_TRUE(editor.ActionPanelVisible());
    EXPECT_EQ(editor.fields.host, "d3.example");
    EXPECT_EQ(editor.fields.port, "2323");
    EXPECT_TRUE(editor.fields.autoLogin);
    EXPECT_EQ(editor.fields.quorlOption, 2);
    EXPECT_TRUE(editor.QuorlPhraseVisible());
    EXPECT_EQ(editor.fields.quorlPhrase, "phrase");
    EXPECT_TRUE(editor.fields.scrivelCheck);
    EXPECT_EQ(KeyMapLines(), "KEYMAP_EX-F2=x\r\n");
    ASSERT_EQ(editor.GridCells().size(), 10u);
    EXPECT_EQ(editor.GridCells()[0], (std::array<std::string, 2>{"See Text", "Action"}));
    EXPECT_EQ(editor.GridCells()[2], (std::array<std::string, 2>{"password:", "pw<13>"}));
}

TEST_F(Editor, ANewNameClearsHostAndGridButKeepsChecksQuorlAndKeys)
{
    WriteProfile("Prod", kProd);
    WriteProfile("Bare", "login:=x\r\n"); // no HOST: shown empty even with actions
    editor.TitleChanged("Prod");
    for (const char* name : {"N", "Ne", "Bare"}) {
        // Neither a name with no file nor a profile without HOST counts as found: host, port and
        // grid are cleared, while the auto-login check, the quorl choice and the key map from Prod
        // carry over.
        EXPECT_FALSE(editor.TitleChanged(name)) << name;
        EXPECT_EQ(editor.fields.host, "") << name;
        EXPECT_EQ(editor.fields.port, "") << name;
        EXPECT_TRUE(editor.fields.autoLogin) << name;
        EXPECT_EQ(editor.fields.quorlOption, 2) << name;
        EXPECT_EQ(KeyMapLines(), "KEYMAP_EX-F2=x\r\n") << name;
        EXPECT_EQ(SeeTexts(), std::vector<std::string>{}) << name;
        EXPECT_EQ(editor.Editing()->ConnectionName(), name);
    }
    // An empty name hides the action panel again.
    editor.TitleChanged("");
    EXPECT_FALSE(editor.ActionPanelVisible());
}

TEST_F(Editor, SaveWritesTheProfileInItsOrderAndReloads)
{
    editor.TitleChanged("New");
    // In field order: host, port, on-connect text, auto login, quorl option, quorl phrase, Scrivel
    // check; the empty port is saved as 23 and auto login as CONNECTMETHOD=1.
    editor.fields = {"host.example", "", "go<13>", true, 1, "", true};
    // CellEdited takes the column first, then the row: column 0 is the See Text and column 1 the
    // action, so these two calls fill row 1.
    editor.CellEdited(0, 1, "login:");
    editor.CellEdited(1, 1, "user<13>");
    editor.CellEdited(1, 2, "only action"); // empty See Text: kept as an action with an empty wait text
    LoadKeyMap(editor.KeyMapTable(), "KEYMAP_EX-Ctrl+F1=#$027OP\r\n");
    editor.Save("New");
    // Written order: port, on-connect, method, host, key map, actions, quorl, Scrivel check; the
    // action whose See Text is empty is written as "=only action".
    EXPECT_EQ(Profile("New"), "PORT=23\r\nONCONNECT=go<13>\r\nCONNECTMETHOD=1\r\nHOST=host.example\r\n"
                              "KEYMAP_EX-Ctrl+F1=#$027OP\r\nlogin:=user<13>\r\n=only action\r\nQUORL=1;\r\n"
                              "SCRIVELCHECK=y\r\n");
    TConnectionsEditor again(dir.Path());
    again.TitleChanged("New");
    EXPECT_EQ(again.fields.host, "host.example");
    EXPECT_EQ(again.fields.onConnect, "go<13>");
    EXPECT_EQ(again.fields.quorlOption, 1);
    EXPECT_EQ(again.GridCells()[1], (std::array<std::string, 2>{"login:", "user<13>"}));
}

TEST_F(Editor, QuorlChoiceOnSave)
{
    WriteProfile("Prod", kProd);
    // Option 0 stores nothing, 1 stores "1;" and drops the phrase, 2 stores the new phrase, and -1
    // keeps the "2;phrase" already in the file.
    const std::pair<int, const char*> cases[] = {{0, ""}, {1, "1;"}, {2, "2;new"}, {-1, "2;phrase"}};
    for (const auto& [option, stored] : cases) {
        editor.TitleChanged("Prod");
        editor.fields.quorlOption = option;
        editor.fields.quorlPhrase = "new";
        editor.Save("Prod");
        EXPECT_EQ(TTarnSetting("Prod", dir.Path()).GetQuorl(), stored) << option;
        // Puts kProd back so every case starts from the same file.
        WriteProfile("Prod", kProd);
    }
}

TEST_F(Editor, APortOutOfRangeIsRefusedAndNothingChanges)
{
    WriteProfile("Prod", kProd);
    editor.TitleChanged("Prod");
    editor.fields.host = "elsewhere";
    editor.fields.port = "70000";
    // 70000 is above 65535, so Save throws before writing: the file and the loaded profile both
    // keep the old host.
    EXPECT_THROW(editor.Save("Prod"), EInputError);
    EXPECT_EQ(Profile("Prod"), kProd);
    EXPECT_EQ(editor.Editing()->GetHost(), "d3.example");
}

// A key map that fits alone can still push the profile past what the reader takes: the save is
// refused, and the profile stays on disk, in the list and in memory as it was.
TEST_F(Editor, AProfileTooLargeToBeReadBackIsNotSaved)
{
    WriteProfile("Prod", kProd);
    editor.TitleChanged("Prod");
    editor.KeyMapTable().SetEntry(113, 0, std::string(6u << 20, '~')); // "#$126" each: 30 MB
    editor.CellEdited(0, 3, "menu:");
    // An action of 3145728 bytes in row 3, whose See Text was set just above.
    editor.CellEdited(1, 3, std::string(3u << 20, 'x'));
    try {
        editor.Save("Prod");
        ADD_FAILURE() << "saved";
    } catch (const EInputError& error) {
        // This refusal is told apart from other input errors only by its message text.
        EXPECT_NE(std::string(error.what()).find("it was not saved"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Profile("Prod"), kProd);
    EXPECT_EQ(editor.ProfileNames(), std::vector<std::string>{"Prod"});
    EXPECT_EQ(editor.Editing()->GetKeyMapText(), "KEYMAP_EX-F2=x\r\n");
}

TEST_F(Editor, AnUnwritableProfileReportsTheError)
{
    // The profile directory does not exist, so the write fails and Save throws std::runtime_error.
    TConnectionsEditor nowhere(dir.Path() + "gone/");
    nowhere.TitleChanged("P");
    nowhere.fields.host = "h";
    EXPECT_THROW(nowhere.Save("P"), std::runtime_error);
}

TEST_F(Editor, DeleteKeepsTheFieldsAndSaveWritesTheFileAgain)
{
    WriteProfile("Prod", kProd);
    editor.TitleChanged("Prod");
    // Deleting removes only the file; the fields stay, so a following Save can write the profile
    // again.
    editor.DeleteConnection();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Prod.d3c"));
    EXPECT_EQ(editor.fields.host, "d3.example");
    editor.DeleteConnection(); // already gone: nothing to report
    editor.Save("Prod");
    EXPECT_EQ(TTarnSetting("Prod", dir.Path()).GetHost(), "d3.example");
}

TEST_F(Editor, ActionButtons)
{
    WriteProfile("P", "HOST=h\r\na=1\r\nb=2\r\nc=3\r\n");
    struct Case
    {
        const char* name;
        int row;
        // A pointer to the button's member function, called on the editor through .* below.
        void (TConnectionsEditor::*press)();
        std::vector<std::string> seeTexts;
        int rowAfter;
    };
    // Insert adds a one-space See Text; inserting anywhere below the last action adds it after the
    // last one while the selected row stays; moving down from row 9, the last grid row, or from a
    // blank row leaves the actions alone.
    const Case cases[] = {
        {"up from row 2", 2, &TConnectionsEditor::MoveUp, {"b", "a", "c"}, 1},
        {"up from row 1", 1, &TConnectionsEditor::MoveUp, {"a", "b", "c"}, 1},
        {"down from row 1", 1, &TConnectionsEditor::MoveDown, {"b", "a", "c"}, 2},
        {"down from an empty row moves the selection only",
         5,
         &TConnectionsEditor::MoveDown,
         {"a", "b", "c"},
         6},
        {"down from the last grid row", 9, &TConnectionsEditor::MoveDown, {"a", "b", "c"}, 9},
        {"delete row 2", 2, &TConnectionsEditor::DeleteAction, {"a", "c"}, 2},
        {"delete below the actions", 6, &TConnectionsEditor::DeleteAction, {"a", "b", "c"}, 6},
        {"insert at row 1", 1, &TConnectionsEditor::InsertAction, {" ", "a", "b", "c"}, 1},
        {"insert just below the last", 4, &TConnectionsEditor::InsertAction, {"a", "b", "c", " "}, 4},
        {"insert far below the last", 7, &TConnectionsEditor::InsertAction, {"a", "b", "c", " "}, 7},
    };
    for (const Case& c : cases) {
        // Choosing P again before each case restores a, b and c in rows 1 to 3, since no case
        // saves, so the cases do not affect one another.
        editor.TitleChanged("P");
        editor.SetRow(c.row);
        (editor.*c.press)();
        EXPECT_EQ(SeeTexts(), c.seeTexts) << c.name;
        EXPECT_EQ(editor.Row(), c.rowAfter) << c.name;
    }
}

TEST_F(Editor, AddTakesTheGridAndGrowsIt)
{
    WriteProfile("P", "HOST=h\r\na=1\r\n");
    editor.TitleChanged("P");
    editor.CellEdited(0, 2, "b");
    editor.CellEdited(1, 2, "2");
    editor.AddAction();
    // Taking the grid adds one row to it: 10 becomes 11.
    EXPECT_EQ(editor.GridCells().size(), 11u);
    EXPECT_EQ(editor.Editing()->GetActionsText(), "a=1\r\nb=2\r\n");
}

TEST_F(Editor, TypedIntermediateSeeTextsStayUntilTheGridIsTakenAgain)
{
    WriteProfile("P", "HOST=h\r\n");
    editor.TitleChanged("P");
    editor.CellEdited(1, 1, "x");
    for (const char* typed : {"l", "lo", "log"})
        editor.CellEdited(0, 1, typed);
    EXPECT_EQ(editor.Editing()->GetActionsText(), "l=x\r\nlo=x\r\nlog=x\r\n");
    editor.FromActions(nullptr); // shows what the profile holds
    EXPECT_EQ(SeeTexts(), (std::vector<std::string>{"l", "lo", "log"}));
    editor.TitleChanged("P");
    editor.CellEdited(1, 1, "x");
    editor.CellEdited(0, 1, "l");
    editor.CellEdited(0, 1, "log");
    // AddAction takes the grid as it now stands, so only the last typed text survives.
    editor.AddAction();
    EXPECT_EQ(editor.Editing()->GetActionsText(), "log=x\r\n");
}

TEST_F(Editor, FromActionsAppendsTheCollection)
{
    WriteProfile("P", "HOST=h\r\na=1\r\n");
    WriteProfile("ActionForm", "Login:=me<13>\r\n");
    const TTarnSetting collection("ActionForm", dir.Path());
    editor.TitleChanged("P");
    editor.FromActions(&collection);
    // The collected actions go after the profile's own, and the collection itself is left
    // unchanged.
    EXPECT_EQ(SeeTexts(), (std::vector<std::string>{"a", "Login:"}));
    EXPECT_EQ(collection.GetActionsText(), "Login:=me<13>\r\n");
}

TEST_F(Editor, AConnectingSessionShowsTheProfileAtTheConnectionBoxsEntry)
{
    WriteProfile("A", "HOST=a\r\nKEYMAP_EX-F2=x\r\n");
    WriteProfile("B", "HOST=b\r\n");
    WriteProfile("%00", "HOST=nameless\r\n"); // the profile with the empty name
    const std::vector<std::string> names = editor.ProfileNames();
    ASSERT_EQ(names.size(), 3u);
    // Position of a name in the listed order, which is the index ShowProfileAt takes.
    const auto at = [&names](const std::string& name) {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    editor.ShowProfileAt(-1); // nothing chosen, nothing typed: nothing shown
    EXPECT_EQ(editor.Editing(), nullptr);
    editor.ShowProfileAt(at("A"));
    EXPECT_EQ(editor.Title(), "A");
    EXPECT_EQ(editor.fields.host, "a");
    EXPECT_EQ(KeyMapLines(), "KEYMAP_EX-F2=x\r\n");
    editor.fields.host = "typed";
    editor.ShowProfileAt(at("A")); // the same name: no change, the fields stay
    EXPECT_EQ(editor.fields.host, "typed");
    editor.ShowProfileAt(at(""));
    EXPECT_EQ(editor.Title(), "");
    EXPECT_EQ(editor.fields.host, "nameless");
    editor.ShowProfileAt(at("B"));
    // -1 after a listed name falls back to the empty name and shows the nameless profile; after a
    // name typed anew, the title is kept.
    editor.ShowProfileAt(-1); // a listed name goes
    EXPECT_EQ(editor.Title(), "");
    EXPECT_EQ(editor.fields.host, "nameless");
    editor.TitleChanged("New");
    editor.ShowProfileAt(-1); // a name typed anew stays
    EXPECT_EQ(editor.Title(), "New");
}
