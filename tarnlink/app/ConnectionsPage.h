// TConnectionsPage: the Connections tab's page, where profiles are made, edited, saved and deleted.
// Its fields, action grid, buttons and key mapper mirror a TConnectionsEditor, which holds the
// rules and the profile being edited; the main window makes the page when the tab is first shown.
#pragma once

#include "tarnlink/app/core/ConnectionsEditor.h"

#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TKeyMapperPanel;

// The profiles beside the program, as the name box and the connection box list them.
QStringList ConnectionNameList(const TConnectionsEditor& editor);

class TConnectionsPage : public QWidget
{
    Q_OBJECT
public:
    // What the page asks of the window around it.
    struct Links
    {
        // The name box's text changed: the connection box follows it while no session is open.
        std::function<void(const QString& title)> titleChanged;
        // A profile was saved or deleted: the connection box lists these names.
        std::function<void(const QStringList& names)> profilesListed;
        // The edited profile was saved under this name (after profilesListed).
        std::function<void(const QString& name)> profileSaved;
        // The edited profile's file was deleted (after profilesListed).
        std::function<void()> profileDeleted;
        // The actions collected in the Auto Login Actions window, when it has them.
        std::function<const TTarnSetting*()> collectedActions;
        std::function<void(const std::exception& error)> showError;
    };

    // live is the terminal's key table; editingIsLive tells whether the profile being edited is
    // the connection chosen to connect to (the key mapper then edits the live table too).
    TConnectionsPage(TConnectionsEditor& editor, TKeyTable& live, std::function<bool()> editingIsLive,
                     Links links, QWidget* parent = nullptr);

    QWidget* Panel1;
    QComboBox* TitleEdit;
    QLineEdit* HostEdit;
    QLineEdit* PortEdit;
    QLineEdit* OnConnectEdit;
    QCheckBox* AutoLoginCheck;
    QPushButton* Save;
    QPushButton* Button8;
    QWidget* ActionPanel;
    QTableWidget* StringGrid1;
    QPushButton* AddActionBtn;
    QPushButton* InsertActionBtn;
    QPushButton* DeleteActionBtn;
    QPushButton* MoveUpBtn;
    QPushButton* MoveDownBtn;
    QPushButton* FromActionBtn;
    QPushButton* KeyButton;
    TKeyMapperPanel* KeyMapper;
    QLabel* QLLabel;
    QLineEdit* QLPhraseEdit;
    QComboBox* QuorlOption;
    QWidget* KeyPanel;
    QCheckBox* ScrivelCheck;

    // The name box takes the entry at index of the profiles listed now (none for -1).
    void ShowProfileAt(int index);

    void TitleEditEnter();
    void TitleEditChange();
    void SaveClick();
    void Button8Click();
    void AddActionBtnClick();
    void InsertActionBtnClick();
    void DeleteActionBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void FromActionBtnClick();
    void StringGrid1SetEditText(int row, int column);
    void QuorlOptionChange();
    void FitConnectionGridColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFields(QGridLayout& grid);
    void BuildActionPanel(TKeyTable& live, std::function<bool()> editingIsLive);
    void Connect();
    // Fields and grid to and from the editor.
    void TakeFields();
    void ShowFields();
    void ShowGrid();
    // The name box's list, its text kept.
    void SetProfileBoxList(const QStringList& names);
    // One action button: the fields taken first, the grid shown after.
    void RunOnGrid(void (TConnectionsEditor::*command)());

    TConnectionsEditor& editor_;
    Links links_;
    bool showingGrid_ = false;
};
