/*
 * Tests FillActionGrid and FitActionGridColumns on a bare QTableWidget. They check a fixed
 * ten-row, two-column layout with a read-only header and blank spare rows. They also check that
 * the columns fill the widget at several widths without cutting any text.
 */
#include "tarnlink/app/TarnCommonGrid.h"

#include "tests/support/GridSight.h"

#include <QApplication>
#include <QTableWidget>

#include <gtest/gtest.h>

TEST(ActionGrid, FillsHeaderAndActionsAndEmptiesTheRest)
{
    QTableWidget grid;
    // Eleven actions are filled first, so the one-action fill below must leave no trace of them in
    // rows 2 to 9.
    FillActionGrid(grid, "a=1\r\nb=2\r\nc=3\r\nd=4\r\ne=5\r\nf=6\r\ng=7\r\nh=8\r\ni=9\r\nj=10\r\nk=11\r\n");
    FillActionGrid(grid, "login:=user<13>\r\n");
    ASSERT_EQ(grid.rowCount(), 10);
    ASSERT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.item(0, 0)->text(), "See Text");
    EXPECT_EQ(grid.item(0, 1)->text(), "Action");
    EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(grid.item(1, 0)->text(), "login:");
    EXPECT_EQ(grid.item(1, 1)->text(), "user<13>");
    EXPECT_EQ(grid.item(2, 0)->text(), "");
    EXPECT_EQ(grid.item(9, 1)->text(), "");
}

TEST(ActionGrid, ColumnsFillTheGridAndShowTheirTexts)
{
    QTableWidget grid;
    FillActionGrid(grid, "Login:=user<13>\r\nPassword:=secret<13>\r\nENTER PIN>>=\r\n");
    // Checks a wider and a narrower width after the first, so the fit is tested both growing and
    // shrinking.
    for (const int width : {305, 480, 240}) {
        grid.resize(width, 200);
        grid.show();
        FitActionGridColumns(grid);
        // Without this, the scroll range still reflects the old widths when ColumnsFillGrid reads
        // it.
        QApplication::processEvents(); // the scroll range follows the new widths
        EXPECT_TRUE(ColumnsFillGrid(grid)) << width << ": " << grid.viewport()->width() << " vs "
                                           << grid.columnWidth(0) << " + " << grid.columnWidth(1);
        EXPECT_EQ(CutTexts(grid), QStringList()) << width;
    }
}
