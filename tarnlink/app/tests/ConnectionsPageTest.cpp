// Drives the Connections tab's page on its own, offscreen, over an editor on a scratch directory;
// what it asks of the main window is recorded.
#include "tarnlink/app/ConnectionsPage.h"
#include "tarnlink/app/KeyMapperPanel.h"
#include "tests/support/ComboPick.h"
#include "tests/support/TempDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test builds one page over the editor; the links record what the page asks of the main
// window into the members below.
class ConnectionsPageTest : public ::testing::Test
{
protected:
    void WriteProfile(const std::string& name, const std::string& text)
    {
        WriteWhole(dir.Path() + name + ".d3c", text);
    }
    // Every callback captures this, so the page is declared after each member it writes to and is
    // built only once they exist.
    TConnectionsPage::Links Links()
    {
        TConnectionsPage::Links links;
        links.titleChanged = [this](const QString& title) { titles << title; };
        links.profilesListed = [this](const QStringList& names) { listed = names; };
        links.profileDeleted = [this] { ++deleted; };
        // Null until a test sets collected; the page then receives the raw pointer, which stays
        // owned here.
        links.collectedActions = [this] { return collected.get(); };
        links.showError = [this](const std::exception& error) { errors << QString::fromUtf8(error.what()); };
        return links;
    }

    TempDirectory dir;
    TConnectionsEditor editor{dir.Path()};
    TKeyTable live;
    QStringList titles; // each text of the name box the window heard of
    QStringList listed; // the connection box's list as the page last gave it
    int deleted = 0;
    QStringList errors;
    std::unique_ptr<TTarnSetting> collected;
    TConnectionsPage page{editor, live, [] { return false; }, Links()};
};

} // namespace

TEST_F(ConnectionsPageTest, SavesAndShowsAProfile)
{
    EXPECT_TRUE(page.ActionPanel->isHidden());
    page.TitleEdit->setEditText("Demo");
    EXPECT_FALSE(page.ActionPanel->isHidden());
    page.HostEdit->setText("127.0.0.1");
    // Letters and punctuation are dropped as they are typed, leaving only the digits 2323.
    QTest::keyClicks(page.PortEdit, "2a3:2-3");
    EXPECT_EQ(page.PortEdit->text(), "2323");
    page.AutoLoginCheck->setChecked(true);
    page.QuorlOption->setCurrentIndex(2);
    EXPECT_FALSE(page.QLPhraseEdit->isHidden());
    page.QLPhraseEdit->setText("secret");
    page.StringGrid1->item(1, 0)->setText("Login:");
    page.StringGrid1->item(1, 1)->setText("demo<13>");
    // Auto login checked is saved as CONNECTMETHOD=1, and the unchecked Scrivel check as N.
    page.Save->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    EXPECT_EQ(ReadWhole(dir.Path() + "Demo.d3c"), "PORT=2323\r\nCONNECTMETHOD=1\r\nHOST=127.0.0.1\r\nLogin:="
                                                  "demo<13>\r\nQUORL=2;secret\r\nSCRIVELCHECK=N\r\n");
    EXPECT_EQ(listed, QStringList{"Demo"});
    EXPECT_EQ(ComboItems(*page.TitleEdit), QStringList{"Demo"});

    // Another name, then back: the fields come from the file.
    page.TitleEdit->setEditText("Other");
    EXPECT_EQ(page.HostEdit->text(), "");
    page.TitleEdit->setEditText("Demo");
    EXPECT_EQ(page.HostEdit->text(), "127.0.0.1");
    EXPECT_EQ(page.PortEdit->text(), "2323");
    EXPECT_EQ(page.StringGrid1->item(1, 0)->text(), "Login:");
    EXPECT_EQ(page.StringGrid1->item(0, 1)->text(), "Action");
    EXPECT_EQ(titles.last(), "Demo");

    // 99999 is over 65535: the error goes to showError and the file keeps PORT=2323.
    page.PortEdit->setText("99999");
    page.Save->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("1 to 65535"));
    EXPECT_TRUE(ReadWhole(dir.Path() + "Demo.d3c").starts_with("PORT=2323\r\n"));

    // Button8 deletes the profile: the file and its list entry go, the window hears of it once,
    // and the fields stay filled.
    page.Button8->click();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Demo.d3c"));
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(page.HostEdit->text(), "127.0.0.1");
}

TEST_F(ConnectionsPageTest, ActionButtonsWorkOnTheGrid)
{
    WriteProfile("P", "HOST=h\r\na=1\r\nb=2\r\n");
    page.TitleEdit->setEditText("P");
    page.StringGrid1->setCurrentCell(2, 0);
    page.MoveUpBtn->click();
    // b moved from row 2 to row 1, and the selection followed it.
    EXPECT_EQ(page.StringGrid1->item(1, 0)->text(), "b");
    EXPECT_EQ(page.StringGrid1->currentRow(), 1);
    page.InsertActionBtn->click();
    EXPECT_EQ(page.StringGrid1->item(1, 0)->text(), " ");
    page.StringGrid1->setCurrentCell(8, 0); // far below the actions: one more at the end
    page.InsertActionBtn->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    EXPECT_EQ(page.StringGrid1->item(3, 0)->text(), "a");
    EXPECT_EQ(page.StringGrid1->item(4, 0)->text(), " ");
    // Actions in grid order: the inserted " " with an empty action, b, a, then the one added after
    // the last.
    EXPECT_EQ(editor.Editing()->GetActionsText(), " =\r\nb=2\r\na=1\r\n =\r\n");
    page.AddActionBtn->click();
    // Adding takes the grid and grows it from 10 to 11 rows.
    EXPECT_EQ(page.StringGrid1->rowCount(), 11);
    collected = std::make_unique<TTarnSetting>("ActionForm", dir.Path());
    collected->SetActionsText("Password:=pw<13>\r\n");
    page.FromActionBtn->click();
    // The collected Password: lands after the four actions, in row 5.
    EXPECT_EQ(page.StringGrid1->item(5, 0)->text(), "Password:");
    EXPECT_EQ(page.KeyButton->text(), "Show &Keys");
    page.KeyButton->click();
    EXPECT_EQ(page.KeyButton->text(), "Hide &Keys");
    EXPECT_FALSE(page.KeyPanel->isHidden());
}

TEST_F(ConnectionsPageTest, PickingAProfileFromTheListShowsItAsTypingItsNameDoes)
{
    WriteProfile("Demo", "HOST=127.0.0.1\r\nPORT=2323\r\nONCONNECT=hi<13>\r\nLogin:=demo<13>\r\n"
                         "KEYMAP_EX-F2=#$027OQ\r\n");
    WriteProfile("Other", "HOST=other\r\n");
    page.show();
    QApplication::processEvents();
    // PickFromList chooses through the open list; Other comes first so that picking Demo is a real
    // change of name.
    PickFromList(*page.TitleEdit, "Other");
    PickFromList(*page.TitleEdit, "Demo");
    EXPECT_EQ(page.TitleEdit->currentText(), "Demo");
    EXPECT_EQ(page.HostEdit->text(), "127.0.0.1");
    EXPECT_EQ(page.PortEdit->text(), "2323");
    EXPECT_EQ(page.OnConnectEdit->text(), "hi<13>");
    EXPECT_TRUE(page.ActionPanel->isVisible());
    EXPECT_EQ(page.StringGrid1->item(1, 0)->text(), "Login:");
    EXPECT_EQ(page.StringGrid1->item(1, 1)->text(), "demo<13>");
    EXPECT_EQ(SaveKeyMap(page.KeyMapper->EditingTable()), "KEYMAP_EX-F2=#$027OQ\r\n");
    EXPECT_EQ(titles.last(), "Demo");
}

TEST_F(ConnectionsPageTest, AnIncompleteCodeInAKeyMapStaysAsWritten)
{
    WriteProfile("P", "HOST=h\r\nKEYMAP_EX-F2=ab#$12\r\n");
    page.show();
    page.TitleEdit->setEditText("P");
    page.KeyMapper->KeyEdit->setFocus();
    // Pressing F2 in the key box brings up the sequence stored for F2 in the table being edited.
    QTest::keyClick(page.KeyMapper->KeyEdit, Qt::Key_F2);
    EXPECT_EQ(page.KeyMapper->KeyEdit->text(), "F2");
    EXPECT_EQ(page.KeyMapper->KeySequenceEdit->text(), "ab#$12");
    page.Save->click();
    // "#" itself is written as a code, so the text reads back as it was written.
    EXPECT_EQ(ReadWhole(dir.Path() + "P.d3c"),
              "PORT=23\r\nCONNECTMETHOD=0\r\nHOST=h\r\nKEYMAP_EX-F2=ab#$035$12\r\nSCRIVELCHECK=N\r\n");
    // Passing through the empty name makes choosing P again reload it from the file.
    page.TitleEdit->setEditText("");
    page.TitleEdit->setEditText("P");
    EXPECT_EQ(MappedKeyText(page.KeyMapper->EditingTable(), 113, 0), "ab#$12");
}

TEST_F(ConnectionsPageTest, AProfileTheEditorShowedBeforeThePageWasMadeShowsOnIt)
{
    WriteProfile("A", "HOST=a\r\nLogin:=a<13>\r\nKEYMAP_EX-F2=x\r\n");
    WriteProfile("B", "HOST=b\r\n");
    TConnectionsEditor early(dir.Path());
    // Shows A, the first listed profile, before any page exists.
    early.ShowProfileAt(0);
    TConnectionsPage later(
        early, live, [] { return false; }, Links());
    EXPECT_EQ(later.TitleEdit->currentText(), "A");
    EXPECT_EQ(ComboItems(*later.TitleEdit), (QStringList{"A", "B"}));
    EXPECT_EQ(later.HostEdit->text(), "a");
    EXPECT_EQ(later.StringGrid1->item(1, 0)->text(), "Login:");
    EXPECT_FALSE(later.ActionPanel->isHidden());
    EXPECT_EQ(SaveKeyMap(later.KeyMapper->EditingTable()), "KEYMAP_EX-F2=x\r\n");
    EXPECT_TRUE(titles.isEmpty()) << "made, the page changes nothing";
    // Picking the next entry is a change of the name.
    later.TitleEdit->setCurrentIndex(1);
    // Changing the index fires the same reload as typing, so B's host replaces A's.
    EXPECT_EQ(later.HostEdit->text(), "b");
}
