/*
 * Qt versions of the prompts, built on modal message boxes and file and font dialogs, plus the
 * helper that reports an exception and the one that picks the font dialog's starting font.
 */
#include "tarnlink/app/TarnPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>

void ShowException(TTarnPrompts& prompts, QWidget* parent, const std::exception& error, const QString& prefix)
{
    prompts.Tell(parent, prefix + QString::fromUtf8(error.what()), QMessageBox::Critical);
}

QMessageBox::StandardButton TQtTarnPrompts::Ask(QWidget* parent, const QString& caption, const QString& text,
                                                QMessageBox::StandardButtons buttons)
{
    return QMessageBox::question(parent, caption, text, buttons);
}

void TQtTarnPrompts::Tell(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    // The caption is the application's name; exec blocks until OK is pressed.
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString TQtTarnPrompts::SaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The program asks its own question about an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultSuffix);
    // Cancel or an empty selection gives an empty name.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

std::optional<QFont> TQtTarnPrompts::ChooseFont(QWidget* parent, const QFont& initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent, QString(), QFontDialog::MonospacedFonts);
    if (!ok)
        return std::nullopt;
    return font;
}

QFont FontDialogPreset(const QFont& current, const QFont& terminal)
{
    // QFontInfo reports the font actually matched, which may differ from the one asked for.
    const QFontInfo currentShown(current);
    QFont preset = current;
    if (!currentShown.fixedPitch()) {
        // Italic is cleared before matching so that the style name read back is that of an upright
        // face.
        QFont upright = terminal;
        upright.setItalic(false);
        const QFontInfo terminalShown(upright);
        preset.setFamily(terminalShown.family());
        preset.setStyleName(terminalShown.styleName());
        preset.setItalic(false);
        return preset;
    }
    // A fixed-pitch font keeps its size and other settings but takes the name of the family it was
    // matched to.
    preset.setFamily(currentShown.family());
    // The dialog picks its style by name ("Book", "Regular", ...), which a plain font lacks.
    preset.setStyleName(currentShown.styleName());
    return preset;
}
