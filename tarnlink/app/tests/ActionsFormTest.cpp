// The Auto Login Actions window, driven offscreen on a profile in a scratch directory.
#include "tarnlink/app/ActionsForm.h"
#include "tests/support/GridSight.h"
#include "tests/support/TempDirectory.h"

#include <QAction>
#include <QApplication>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Every test gets its own scratch directory holding a profile with a port, two actions and a
// key-map line, so edits in one test never reach another.
class ActionsFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = scratch.Path();
        // Binary mode keeps the "\r\n" line ends byte for byte on every platform, which the exact
        // text comparisons below rely on.
        std::ofstream(directory / "ActionForm.d3c", std::ios::binary)
            << "PORT=23\r\nLogin:=dev<13>\r\nPassword:=secret<13>\r\nKEYMAP_EX-F2=x\r\n";
    }

    std::string Cell(TAutoLoginActionForm& form, int row, int column)
    {
        // Dereferences the item unchecked, so the grid must already be built and that cell filled.
        return form.ActionStringGrid->item(row, column)->text().toStdString();
    }
    std::string FileText()
    {
        std::ostringstream text;
        text << std::ifstream(directory / "ActionForm.d3c", std::ios::binary).rdbuf();
        return text.str();
    }

    TempDirectory scratch;
    std::filesystem::path directory;
};

TEST_F(ActionsFormTest, ShowsTheCollectedActionsAndEditsThemInMemoryOnly)
{
    const std::string before = FileText();
    TAutoLoginActionForm form(directory.string() + "/");
    form.show(); // the grid is made when the window first shows
    EXPECT_EQ(form.windowTitle(), "Auto Login Actions");
    // Ten rows with only two actions: row 0 is the header, rows 1 and 2 hold Login: and Password:,
    // and the rest stay blank.
    ASSERT_EQ(form.ActionStringGrid->rowCount(), 10);
    EXPECT_EQ(Cell(form, 0, 0), "See Text");
    EXPECT_EQ(Cell(form, 2, 0), "Password:");
    EXPECT_EQ(Cell(form, 2, 1), "secret<13>");

    form.ActionStringGrid->item(1, 1)->setText("admin<13>");
    EXPECT_EQ(form.Profile().GetActionsText(), "Login:=admin<13>\r\nPassword:=secret<13>\r\n");
    // Row 3 has no See Text, so this action stays out of the profile text checked next.
    form.ActionStringGrid->item(3, 1)->setText("no wait text, ignored");

    form.ActionStringGrid->setCurrentCell(1, 0);
    // Deleting row 1 drops Login: and moves Password: up into row 1.
    form.Delete1->trigger();
    EXPECT_EQ(form.Profile().GetActionsText(), "Password:=secret<13>\r\n");
    EXPECT_EQ(Cell(form, 1, 0), "Password:");

    // Appended at row 2, right after the one remaining action, with an empty action cell.
    form.AddtoActions1Click("ENTER PIN>>");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Cell(form, 2, 0), "ENTER PIN>>");
    EXPECT_EQ(Cell(form, 2, 1), "");
    EXPECT_EQ(form.Profile().GetKeyMapText(), "KEYMAP_EX-F2=x\r\n") << "the key map stays";

    form.ClearAll1->trigger();
    EXPECT_EQ(form.Profile().GetActionsText(), "");
    EXPECT_EQ(Cell(form, 1, 0), "");
    EXPECT_EQ(FileText(), before) << "the window never saves the profile";
}

TEST_F(ActionsFormTest, ColumnsFillTheGridOnceShownAndWhenResized)
{
    // Before the window is first shown the grid's viewport has a default size; the columns are
    // fitted to the real one when the window appears, and again when the user resizes it.
    TAutoLoginActionForm form(directory.string());
    // The window is never shown explicitly here; the column checks rely on the add call alone
    // leaving the grid laid out.
    form.AddtoActions1Click("ENTER PIN>>");
    const QTableWidget& grid = *form.ActionStringGrid;
    EXPECT_TRUE(ColumnsFillGrid(grid)) << grid.viewport()->width() << " vs " << grid.columnWidth(0);
    EXPECT_EQ(CutTexts(grid), QStringList());
    form.resize(form.width() + 150, form.height());
    // Delivers the resize so the columns are fitted again before the check.
    QApplication::processEvents();
    EXPECT_TRUE(ColumnsFillGrid(grid)) << grid.viewport()->width() << " vs " << grid.columnWidth(0);
    EXPECT_EQ(CutTexts(grid), QStringList());
}

TEST_F(ActionsFormTest, StartsEmptyWithoutAProfileFile)
{
    std::filesystem::remove(directory / "ActionForm.d3c");
    TAutoLoginActionForm form(directory.string());
    form.show();
    EXPECT_EQ(form.ActionStringGrid->rowCount(), 10);
    form.AddtoActions1Click("Login:");
    EXPECT_EQ(form.Profile().GetActionsText(), "Login:=\r\n");
    // Adding an action changes the profile in memory only; no file is created.
    EXPECT_FALSE(std::filesystem::exists(directory / "ActionForm.d3c"));
}

} // namespace
