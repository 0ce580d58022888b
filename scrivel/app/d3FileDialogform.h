// The D3 load/save dialog: account, file and item of a D3 item. The main window fills and reads it.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class Td3LoadSaveDlg : public QDialog
{
    Q_OBJECT
public:
    explicit Td3LoadSaveDlg(QWidget* parent = nullptr);

    QLineEdit* AccountEdit;
    QLineEdit* FileEdit;
    QLineEdit* ItemEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    // Each opening starts in File with its text selected: the account rarely changes, and typing
    // file, Tab, item must fill those two.
    void showEvent(QShowEvent* event) override;
};
