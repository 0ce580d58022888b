// The D3 load/save dialog: account, file and item of a D3 item. The main window fills and reads it.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class Td3LoadSaveDlg : public QDialog
{
    Q_OBJECT
public:
    explicit Td3LoadSaveDlg(QWidget* parent = nullptr);

    // What OK asks for before it closes: a load needs the File, unless an Item is given (its
    // catalog entry names the file); a save needs the File and the Item; other uses need nothing.
    enum class Use
    {
        Load,
        Save,
        Other
    };
    void SetUse(Use use) { use_ = use; }
    // The first field that the use needs and that holds nothing but blanks; null when none.
    QLineEdit* MissingField() const;

    QLineEdit* AccountEdit;
    QLineEdit* FileEdit;
    QLineEdit* ItemEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // Says which field OK still needs.
    QLabel* HintLabel;

public slots:
    // Refused while a needed field is empty: the hint names it and the field takes the focus.
    void accept() override;

protected:
    // Each opening starts in File with its text selected: the account rarely changes, and typing
    // file, Tab, item must fill those two.
    void showEvent(QShowEvent* event) override;

private:
    Use use_ = Use::Other;
};
