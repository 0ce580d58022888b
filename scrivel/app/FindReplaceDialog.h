// A modeless find and replace dialog in the manner of the common Find/Replace dialog: the owner
// reacts to "Find Next", "Replace" and "Replace All" through the signals.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TReplaceDialog(QWidget* parent = nullptr);

    QString FindText() const;
    QString ReplaceText() const;
    bool MatchCase() const;
    bool WholeWord() const;
    // Set by the button last pressed: Replace All sets it, Replace clears it.
    bool ReplaceAll() const { return replaceAll_; }
    void SetReplaceAll(bool on) { replaceAll_ = on; }
    // The find dialog shows no replace controls; the replace dialog does.
    void SetReplaceMode(bool on);

    QLineEdit* FindEdit;
    QLineEdit* ReplaceEdit;
    QCheckBox* WholeWordBox;
    QCheckBox* MatchCaseBox;
    QPushButton* FindNextBtn;
    QPushButton* ReplaceBtn;
    QPushButton* ReplaceAllBtn;
    QPushButton* CancelBtn;

signals:
    void Find();
    void Replace();

private:
    bool replaceAll_ = true;
    class QLabel* replaceLabel_;
};
