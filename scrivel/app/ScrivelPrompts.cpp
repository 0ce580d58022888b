/*
 * Implements the prompt interface with Qt's own dialogs: each one runs modally with exec and its
 * result becomes the interface's answer, which is the button pressed, an optional text or font, a
 * file name, or true for OK. Every message box shows its text as plain text. ShowException sends
 * an exception's message through whichever prompts object it is given, so a test double receives
 * errors the same way it receives every other notice.
 */
#include "scrivel/app/ScrivelPrompts.h"

#include "scrivel/app/FontDialog.h"
#include "scrivel/app/core/ScrivelMessages.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

QMessageBox::StandardButton TQtPrompts::Ask(QWidget* parent, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
                                            QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // server replies are shown verbatim, never as markup
    // NoButton means no default is set here, leaving Qt's own choice of default button.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // exec returns the value of the standard button pressed, hence the cast back.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TQtPrompts::Tell(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<QString> TQtPrompts::InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                            const QString& defaultText)
{
    bool ok = false;
    QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    // getText reports Cancel through ok rather than through the text, so an empty entry accepted
    // with OK comes back as an empty string and not as nothing.
    if (!ok)
        return std::nullopt;
    return text;
}

bool TQtPrompts::RunDialog(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

QString TQtPrompts::OpenFileName(QWidget* parent, const QString& start)
{
    // An empty caption leaves the dialog its own title; start is the folder or file the dialog
    // opens on.
    return QFileDialog::getOpenFileName(parent, QString(), start);
}

QString TQtPrompts::SaveFileName(QWidget* parent, const QString& start, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), start, filter);
}

void ShowException(TScrivelPrompts& prompts, QWidget* parent, const QString& caption,
                   const std::exception& error)
{
    // The message's CR LF pairs are made displayable first, then the text is read as UTF-8 by
    // fromStdString.
    prompts.Tell(parent, caption, QString::fromStdString(DisplayLineBreaks(error.what())),
                 QMessageBox::Critical);
}

std::optional<QFont> TQtPrompts::ChooseFont(QWidget* parent, const QFont& current)
{
    // The program's own fixed-pitch dialog is used, started on the font in use; its choice is read
    // only after OK.
    TFontDialog dialog(parent);
    dialog.SetCurrentFont(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.CurrentFont();
}

bool TQtPrompts::RunPrintDialog(QWidget* parent, QPrinter& printer)
{
    // The dialog writes the user's choices into printer itself, so the caller only needs to know
    // whether OK was pressed.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool TQtPrompts::RunPageSetupDialog(QWidget* parent, QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
