/*
 * Builds the item list dialog and fills it from a "list" reply. ParseItemListReply supplies the
 * caption and the item names, and each is converted from the server's Windows-1252 bytes for
 * display. SelectedItem converts the chosen name back into those bytes. Either OK or a
 * double-click on an item accepts the dialog.
 */
#include "scrivel/app/d3ItemListDlg.h"

#include "scrivel/app/Cp1252Text.h"
#include "scrivel/app/core/ItemListReply.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TItemListDlg::TItemListDlg(QWidget* parent)
    : QDialog(parent), ItemListBox(new QListWidget(this)), OKBtn(new QPushButton("OK", this)),
      CancelBtn(new QPushButton("Cancel", this))
{
    setObjectName("ItemListDlg");
    setWindowTitle("Dialog");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ItemListBox->setObjectName("ItemListBox");
    OKBtn->setObjectName("OKBtn");
    CancelBtn->setObjectName("CancelBtn");

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ItemListBox);
    layout->addLayout(buttons);

    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click on an item chooses it, as selecting it and OK does.
    connect(ItemListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The double-clicked item is made current before accept, because SelectedItem reads the
        // current item.
        ItemListBox->setCurrentItem(item);
        accept();
    });

    resize(313, 214);
    setFixedSize(size());
}

void TItemListDlg::FillItemList(const std::string& reply)
{
    ItemListReply parsed = ParseItemListReply(reply);
    setWindowTitle(FromCp1252(parsed.caption));
    // The list is cleared first, so a second reply replaces the list instead of adding to it.
    ItemListBox->clear();
    for (const std::string& item : parsed.items)
        ItemListBox->addItem(FromCp1252(item));
}

std::string TItemListDlg::SelectedItem() const
{
    QListWidgetItem* item = ItemListBox->currentItem();
    // An empty list, or a current item that is not selected, counts as no choice and gives an
    // empty string.
    if (!item || !item->isSelected())
        return {};
    return ToCp1252(item->text());
}
