// Every modal question, message, input box and common dialog of the editor's main window goes
// through TScrivelPrompts, so that tests can answer them without blocking.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

class TScrivelPrompts
{
public:
    virtual ~TScrivelPrompts() = default;

    // A question; the answer is one of buttons. Enter answers defaultButton (when it is one of them),
    // Escape Cancel (or No without a Cancel button).
    virtual QMessageBox::StandardButton
    Ask(QWidget* parent, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // A notice with an OK button (information, or an error reaching the top).
    virtual void Tell(QWidget* parent, const QString& caption, const QString& text,
                      QMessageBox::Icon icon) = 0;
    // A one-line input box; nothing when cancelled.
    virtual std::optional<QString> InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                            const QString& defaultText) = 0;
    // Shows one of the program's own dialogs modally; true for OK.
    virtual bool RunDialog(QDialog& dialog) = 0;
    // File dialogs; an empty name when cancelled. filter lists the patterns offered, such as
    // "Rich text (*.rtf)"; empty for all files.
    virtual QString OpenFileName(QWidget* parent, const QString& start) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& start, const QString& filter) = 0;
    // Font dialog (fixed-pitch fonts); nothing when cancelled.
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& current) = 0;
    // Print dialog; true for OK.
    virtual bool RunPrintDialog(QWidget* parent, QPrinter& printer) = 0;
    // Page setup dialog (paper, orientation, margins) for the printer; true for OK.
    virtual bool RunPageSetupDialog(QWidget* parent, QPrinter& printer) = 0;
};

// Shows a failure in an error box under caption: the exception's text, UTF-8 as every message of the
// program is (the server's replies are converted where they come in), each CR LF a line break.
void ShowException(TScrivelPrompts& prompts, QWidget* parent, const QString& caption,
                   const std::exception& error);

// The real thing: Qt's message boxes and common dialogs.
class TQtPrompts : public TScrivelPrompts
{
public:
    QMessageBox::StandardButton
    Ask(QWidget* parent, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
    void Tell(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon) override;
    std::optional<QString> InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                    const QString& defaultText) override;
    bool RunDialog(QDialog& dialog) override;
    QString OpenFileName(QWidget* parent, const QString& start) override;
    QString SaveFileName(QWidget* parent, const QString& start, const QString& filter) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& current) override;
    bool RunPrintDialog(QWidget* parent, QPrinter& printer) override;
    bool RunPageSetupDialog(QWidget* parent, QPrinter& printer) override;
};
