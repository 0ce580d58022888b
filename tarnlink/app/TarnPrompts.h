// Every question, notice and common dialog of the connection program's main window goes through
// TTarnPrompts, so that tests can answer them without blocking.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <optional>

class QWidget;

class TTarnPrompts
{
public:
    virtual ~TTarnPrompts() = default;
    virtual QMessageBox::StandardButton Ask(QWidget* parent, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons) = 0;
    // A notice with an OK button; error notices carry the critical icon.
    virtual void Tell(QWidget* parent, const QString& text, QMessageBox::Icon icon) = 0;
    // The save-file dialog; filter as Qt writes it ("Text File (*.txt);;All Files (*)"); an empty
    // name when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) = 0;
    // Font dialog offering fixed-pitch fonts; nothing when cancelled.
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) = 0;
};

// Shows a failure in an error box: prefix, then the exception's text, which is UTF-8 as every
// message of the program is.
void ShowException(TTarnPrompts& prompts, QWidget* parent, const std::exception& error,
                   const QString& prefix = QString());

// The font the font dialog starts on. The dialog lists fixed-pitch families only; a preset outside
// that list (the proportional font the window starts with) would leave it on its first family's
// first style, an italic one with some fonts, which OK would then give the terminal. So a
// proportional preset gives way to the terminal's own family, upright.
QFont FontDialogPreset(const QFont& current, const QFont& terminal);

// The real thing: Qt's message boxes and common dialogs.
class TQtTarnPrompts : public TTarnPrompts
{
public:
    QMessageBox::StandardButton Ask(QWidget* parent, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons) override;
    void Tell(QWidget* parent, const QString& text, QMessageBox::Icon icon) override;
    QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
};
