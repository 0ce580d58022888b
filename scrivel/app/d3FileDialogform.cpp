/*
 * Builds the D3 load/save dialog and keeps OK from closing it while a field its current use needs
 * is blank. The main window chooses the use with SetUse before it runs the dialog. When a field is
 * missing, accept shows HintLabel, moves the focus to that field and leaves the dialog open. It
 * closes through QDialog::accept only when nothing is missing. On every opening, showEvent hides
 * any old hint and puts the focus in File.
 */
#include "scrivel/app/d3FileDialogform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Td3LoadSaveDlg::Td3LoadSaveDlg(QWidget* parent)
    : QDialog(parent), AccountEdit(new QLineEdit(this)), FileEdit(new QLineEdit(this)),
      ItemEdit(new QLineEdit(this)), OKBtn(new QPushButton("OK", this)),
      CancelBtn(new QPushButton("Cancel", this)), HintLabel(new QLabel(this))
{
    setObjectName("d3LoadSaveDlg");
    setWindowTitle("D3 Load/Save");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    AccountEdit->setObjectName("AccountEdit");
    FileEdit->setObjectName("FileEdit");
    ItemEdit->setObjectName("ItemEdit");
    OKBtn->setObjectName("OKBtn");
    CancelBtn->setObjectName("CancelBtn");
    HintLabel->setObjectName("HintLabel");
    // The hint takes space in the layout only after a refused OK has shown it.
    HintLabel->hide();

    auto* fields = new QFormLayout;
    fields->addRow("Account", AccountEdit);
    fields->addRow("File", FileEdit);
    fields->addRow("Item", ItemEdit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(HintLabel);
    layout->addStretch();
    layout->addLayout(buttons);

    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The tab chain runs File, Item, OK, Cancel, then Account, so Tab from File goes straight to
    // Item.
    setTabOrder(FileEdit, ItemEdit);
    setTabOrder(ItemEdit, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, AccountEdit);

    resize(306, 182);
    setFixedSize(size());
}

QLineEdit* Td3LoadSaveDlg::MissingField() const
{
    // After trimming, a field that holds only blanks counts as empty.
    auto empty = [](const QLineEdit* edit) { return edit->text().trimmed().isEmpty(); };
    switch (use_) {
    case Use::Load:
        // A load is refused only when both fields are blank, because an Item alone is enough. In
        // that case File is the field named.
        return empty(FileEdit) && empty(ItemEdit) ? FileEdit : nullptr;
    case Use::Save:
        // File is checked first, so when both are blank a save names the File. Once File is
        // filled, a blank Item is named.
        return empty(FileEdit) ? FileEdit : empty(ItemEdit) ? ItemEdit : nullptr;
    case Use::Other:
        break;
    }
    return nullptr;
}

void Td3LoadSaveDlg::accept()
{
    if (QLineEdit* missing = MissingField()) {
        HintLabel->setText(missing == FileEdit ? "Please enter the File." : "Please enter the Item.");
        HintLabel->show();
        // The focus goes to the field that is missing so the user's next keys fill it.
        missing->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

void Td3LoadSaveDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The hint is hidden after the base showEvent, so one left over from an earlier refused OK
    // never shows on a new opening.
    HintLabel->hide();
    FileEdit->setFocus(Qt::OtherFocusReason);
    FileEdit->selectAll();
}
