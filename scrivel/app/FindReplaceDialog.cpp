/*
 * Builds the modeless find and replace dialog: two edits, two check boxes and a column of buttons
 * in one grid, with the buttons turned into the Find and Replace signals. Find Next, Replace and
 * Replace All emit nothing while the find text is empty, so the owner never searches for an empty
 * string. Replace and Replace All set replaceAll_ before they emit, and the owner's Replace
 * handler reads it to tell them apart. SetReplaceMode hides the replace row and its two buttons,
 * so the same dialog also serves as the plain Find dialog.
 */
#include "scrivel/app/FindReplaceDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReplaceDialog::TReplaceDialog(QWidget* parent)
    : QDialog(parent), FindEdit(new QLineEdit(this)), ReplaceEdit(new QLineEdit(this)),
      WholeWordBox(new QCheckBox("Match &whole word only", this)),
      MatchCaseBox(new QCheckBox("Match &case", this)), FindNextBtn(new QPushButton("&Find Next", this)),
      ReplaceBtn(new QPushButton("&Replace", this)), ReplaceAllBtn(new QPushButton("Replace &All", this)),
      CancelBtn(new QPushButton("Cancel", this)), replaceLabel_(new QLabel("Re&place with:", this))
{
    setObjectName("ReplaceDialog1");
    // Clears the context-help hint, so the title bar shows no help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);

    auto* findLabel = new QLabel("Fi&nd what:", this);
    findLabel->setBuddy(FindEdit);
    replaceLabel_->setBuddy(ReplaceEdit);

    auto* layout = new QGridLayout(this);
    layout->addWidget(findLabel, 0, 0);
    layout->addWidget(FindEdit, 0, 1);
    layout->addWidget(replaceLabel_, 1, 0);
    layout->addWidget(ReplaceEdit, 1, 1);
    layout->addWidget(WholeWordBox, 2, 0, 1, 2);
    layout->addWidget(MatchCaseBox, 3, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindNextBtn);
    buttons->addWidget(ReplaceBtn);
    buttons->addWidget(ReplaceAllBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    // The button column takes the third column across all four field rows; the stretch keeps the
    // buttons packed at the top.
    layout->addLayout(buttons, 0, 2, 4, 1);

    // Enter in either edit presses Find Next.
    FindNextBtn->setDefault(true);
    connect(FindNextBtn, &QPushButton::clicked, this, [this] {
        if (!FindText().isEmpty())
            emit Find();
    });
    connect(ReplaceBtn, &QPushButton::clicked, this, [this] {
        // Set before the signal, so the handler connected to Replace already sees which button was
        // pressed.
        replaceAll_ = false;
        if (!FindText().isEmpty())
            emit Replace();
    });
    connect(ReplaceAllBtn, &QPushButton::clicked, this, [this] {
        replaceAll_ = true;
        if (!FindText().isEmpty())
            emit Replace();
    });
    // Cancel only hides the dialog: its texts and check boxes stay for the next Find or Replace.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::hide);
    // Starts as the Replace dialog; the owner sets the mode again each time it shows the dialog.
    SetReplaceMode(true);
}

QString TReplaceDialog::FindText() const
{
    return FindEdit->text();
}

QString TReplaceDialog::ReplaceText() const
{
    return ReplaceEdit->text();
}

bool TReplaceDialog::MatchCase() const
{
    return MatchCaseBox->isChecked();
}

bool TReplaceDialog::WholeWord() const
{
    return WholeWordBox->isChecked();
}

void TReplaceDialog::SetReplaceMode(bool on)
{
    setWindowTitle(on ? "Replace" : "Find");
    replaceLabel_->setVisible(on);
    ReplaceEdit->setVisible(on);
    ReplaceBtn->setVisible(on);
    ReplaceAllBtn->setVisible(on);
}
