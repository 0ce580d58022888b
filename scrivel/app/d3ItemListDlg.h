// The item list dialog: the items of a "list" reply to choose one from.
#pragma once

#include <QDialog>
#include <string>

class QListWidget;
class QPushButton;

class TItemListDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TItemListDlg(QWidget* parent = nullptr);

    // Caption and list from the reply (the server's Windows-1252 text).
    void FillItemList(const std::string& reply);
    // The selected item, in the server's bytes; empty when none is selected.
    std::string SelectedItem() const;

    QListWidget* ItemListBox;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
