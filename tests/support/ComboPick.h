// A combo box as a test sees it: its entries in order, and an entry picked from its drop-down list
// as a user does (a click on its arrow, then on the entry). Needs QtTest; the pick fails the
// calling test when the list misbehaves.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

inline QStringList ComboItems(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

inline void PickFromList(QComboBox& box, const QString& text)
{
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    const QRect arrow =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &box);
    QTest::mouseClick(&box, Qt::LeftButton, {}, arrow.center());
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
    // A release soon after the list opened belongs to the click that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const int row = box.findText(text, Qt::MatchFixedString);
    ASSERT_GE(row, 0) << text.toStdString();
    const QRect rect = list->visualRect(box.model()->index(row, box.modelColumn()));
    QTest::mouseMove(list->viewport(), rect.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
    QApplication::processEvents();
}
