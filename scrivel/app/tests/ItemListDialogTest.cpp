// The item list dialog shows the server's Windows-1252 names as they read and gives back their bytes.
#include "scrivel/app/d3ItemListDlg.h"

#include <QListWidget>
#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ItemListDialog, ShowsTheServersNamesAsTheyReadAndGivesBackTheirBytes)
{
    TItemListDlg dialog;
    // The head before the empty line becomes the caption. The items that follow hold bytes outside
    // ASCII.
    dialog.FillItemList("BP \x80\r\n\r\nA\x80\r\n"
                        "B\x81\r\n"
                        "\xE9t\xE9\r\n");
    EXPECT_TRUE(dialog.windowTitle().endsWith(QString::fromUtf8("BP \u20AC")))
        << dialog.windowTitle().toStdString();
    // Each row's text is checked against a set, so the test does not depend on the order in which
    // the dialog lists the items.
    const std::set<QString> shown = {QString::fromUtf8("A\u20AC"), QString::fromUtf8("B\u0081"),
                                     QString::fromUtf8("\u00E9t\u00E9")};
    std::set<std::string> chosen;
    ASSERT_EQ(dialog.ItemListBox->count(), 3);
    for (int row = 0; row < dialog.ItemListBox->count(); ++row) {
        EXPECT_TRUE(shown.contains(dialog.ItemListBox->item(row)->text()));
        dialog.ItemListBox->setCurrentRow(row);
        // Each row is made current in turn, and its text is converted back. The collected set must
        // equal the bytes the reply carried.
        chosen.insert(dialog.SelectedItem());
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"A\x80", "B\x81", "\xE9t\xE9"}));
}

} // namespace
