/*
 * A small window that works out a PIN challenge's answer while a time stamp is typed. Each change
 * of the masked field calls QuorlV1Answer or QuorlV2Answer, whichever radio button is checked, and
 * shows the result in the tooltip-coloured label. A key filter keeps hours, minutes and seconds
 * from starting with 6 to 9, and a V2 answer is also copied to the clipboard.
 */
#include "tarnlink/app/QuorlDecoderForm.h"

#include "protocol/Quorl.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Quorl Decoder");
    // A helper window: closing the main window ends the program while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Enter Quorl Timestamp", this), 0, 0, 1, 2);

    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    // Blanks show as spaces, so MaskText keeps its eight characters with the colons in place even
    // when half typed.
    MaskEdit1->setInputMask("99:99:99; ");
    MaskEdit1->installEventFilter(this);
    layout->addWidget(MaskEdit1, 1, 0, 1, 2);

    QL1Radio = new QRadioButton("V1", this);
    ql2Radio = new QRadioButton("V2", this);
    // V2 is checked at start, so the phrase row shows until V1 is picked.
    ql2Radio->setChecked(true);
    layout->addWidget(QL1Radio, 2, 0);
    layout->addWidget(ql2Radio, 2, 1);

    PhraseCaption = new QLabel("Phrase", this);
    PhraseEdit = new QLineEdit(this);
    PhraseEdit->setObjectName("PhraseEdit");
    layout->addWidget(PhraseCaption, 3, 0);
    layout->addWidget(PhraseEdit, 3, 1);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setAutoFillBackground(true);
    Label2->setBackgroundRole(QPalette::ToolTipBase);
    Label2->setForegroundRole(QPalette::ToolTipText);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Label2, 4, 0, 1, 2);
    // Spare height goes below the answer, so hiding the phrase row (V1) moves nothing above it.
    layout->setRowStretch(5, 1);

    connect(QL1Radio, &QRadioButton::clicked, this, &TForm1::ql2RadioClick);
    connect(ql2Radio, &QRadioButton::clicked, this, &TForm1::ql2RadioClick);
    connect(MaskEdit1, &QLineEdit::textChanged, this, &TForm1::MaskEdit1Change);
}

void TForm1::Open(const std::optional<std::string>& phrase)
{
    if (phrase)
        PhraseEdit->setText(QString::fromLatin1(phrase->data(), static_cast<qsizetype>(phrase->size())));
    // Show and raise bring an already open window to the front instead of opening another.
    show();
    raise();
}

std::string TForm1::MaskText() const
{
    return MaskEdit1->displayText().toLatin1().toStdString();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The first digit of hours, minutes and seconds is never above 5.
    if (watched == MaskEdit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int position = MaskEdit1->cursorPosition();
        // Positions 0, 3 and 6 are the first digits of the three fields; a 6 to 9 typed there is
        // swallowed before the field sees it.
        if ((position == 0 || position == 3 || position == 6) && key->key() >= Qt::Key_6 &&
            key->key() <= Qt::Key_9 && !(key->modifiers() & Qt::KeypadModifier))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ql2RadioClick()
{
    const bool v2 = ql2Radio->isChecked();
    PhraseCaption->setVisible(v2);
    PhraseEdit->setVisible(v2);
}

void TForm1::MaskEdit1Change()
{
    // The answer is worked out only when the time stamp changes; switching version or editing the
    // phrase does not redo it.
    const std::string challenge = MaskText();
    if (QL1Radio->isChecked()) {
        const int answer = QuorlV1Answer(challenge);
        // -1 means no answer for this time stamp, shown as an empty label.
        Label2->setText(answer == -1 ? QString() : QString::number(answer));
        return;
    }
    const std::string answer = QuorlV2Answer(challenge, PhraseEdit->text().toLatin1().toStdString());
    // An empty V2 answer leaves the last answer, tooltip and clipboard as they were.
    if (answer.empty())
        return;
    Label2->setText(QString::fromLatin1(answer.c_str()));
    Label2->setToolTip("Key copied to Clipboard");
    QApplication::clipboard()->setText(QString::fromLatin1(answer.c_str()) + "\r");
}
