// TForm1: the editor program's main window. It owns the editor control, the command-file client
// that works on it, the tool bar, menus and status bar, and the D3 load/save, item list and
// find/replace dialogs. Every question and message goes through TScrivelPrompts.
#pragma once

#include "scrivel/app/EditorDocument.h"
#include "scrivel/app/d3FileDialogform.h"
#include "scrivel/client/D3CommandClient.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;
class TItemListDlg;
class TPickBasicRichEdit;
class TReplaceDialog;
class TScrivelPrompts;
class ReplacePassLimit;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // Starts a new instance of the program: program file, arguments, working directory.
    using Launcher = std::function<bool(const QString&, const QStringList&, const QString&)>;

    // programDir ends with "/"; firstArgument is the first command-line argument, if any.
    // environment serves the command-file client (clock, sleep, chance).
    TForm1(TScrivelPrompts& prompts, const QString& programDir, const std::optional<QString>& firstArgument,
           ClientEnvironment& environment = SystemEnvironment::Instance(), QWidget* parent = nullptr);
    ~TForm1() override;

    // Components.
    QToolBar* ToolBar1;
    QToolButton* ToolButton8;
    QToolButton* ToolButton2;
    QToolButton* ToolButton3;
    QToolButton* ToolButton9;
    QToolButton* ToolButton10;
    QToolButton* ToolButton4;
    QToolButton* ToolButton1;
    QToolButton* ToolButton7;
    QToolButton* ToolButton12;
    QToolButton* ToolButton13;
    QToolButton* ToolButton15;
    QToolButton* ToolButton17;
    QToolButton* ToolButton19;
    QLabel* TarnlinkLabel;
    TPickBasicRichEdit* PickBasicRichEdit1;
    // The status bar's panels, left to right.
    enum StatusPanel
    {
        LinePanel,
        ColumnPanel,
        SavedPanel,
        FilePanel,
        StatusPanelCount
    };
    QLabel* StatusPanels[StatusPanelCount];
    QMenu* PopupMenu1;
    TReplaceDialog* ReplaceDialog1;
    Td3LoadSaveDlg* d3LoadSaveDlg;

    D3CommandClient& Client() { return *client_; }
    // The text the program shows for itself outside its window ("Scrivel" until a D3 item is shown).
    QString ApplicationTitle() const { return applicationTitle_; }
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    // The item list dialog once it has been used.
    TItemListDlg* ItemListDlg() const { return itemListDlg_; }

public slots:
    void RefreshBtnClick();
    void FontClick();
    void PrintBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void ReplaceDialog1Find();
    void ReplaceDialog1Replace();
    void Exit1Click();
    void Find1Click();
    void Replace1Click();
    void gotobtnclick();
    void PickBasicRichEdit1KeyUp();
    void PickBasicRichEdit1Click();
    void ToolButton8Click();
    void d3SaveClick();
    void d3LoadClick();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void StdCompileBtn();
    void FlashCompileBtn();
    void Compile(bool flash);
    void Cataloging(bool decatalog);
    void Decatalog1Click();
    void SyntaxCheck();
    void Catalog1Click();
    void New1Click();
    void Format1Click();
    void ToolButton19Click();
    void RemoveBlanks1Click();
    void ExportasRTF1Click();
    void PageSetup1Click();

public:
    void UpdateStatus();
    // Asks to save unsaved text; false when the user cancelled the question, or wanted the text saved
    // and the save did not happen.
    bool PromptSave();
    void CommunicationsTimeout(int TimeOut, int& NewTimeout);
    // Match position for the find text from the end of the selection, or -1.
    int ReplaceFindinText(bool again, ReplacePassLimit* limit = nullptr);
    // Prints the editor's text on an already set-up printer.
    void PrintText(QPrinter& printer);
    // The printer that "Page Set&up" sets up and "&Print" prints on.
    QPrinter& Printer();

protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery

private:
    void FormCreate(const std::optional<QString>& firstArgument);
    void BuildToolBar();
    void BuildMenus();
    void BuildStatusBar();
    bool SaveLocal();
    bool SaveD3();
    std::string ChooseItem(const std::string& reply);
    // Shows the D3 load/save dialog with this caption and address (an empty account offers the
    // default one); the trimmed address on OK, nothing on Cancel.
    std::optional<Td3Filename> AskAddress(const QString& caption, const Td3Filename& shown,
                                          Td3LoadSaveDlg::Use use);
    // Runs a command; an error it raises is shown in a message box.
    template <class F> void Guard(F&& command);
    void ShowError(const QString& message);
    void ShowMessage(const QString& message);
    void Inform(const QString& message);
    void LoadLocalFile(const QString& fileName);

    TScrivelPrompts& prompts_;
    QString programDir_;
    std::optional<QString> firstArgument_;
    QString applicationTitle_ = "Scrivel";
    std::unique_ptr<TEditorDocument> document_;
    std::unique_ptr<D3CommandClient> client_;
    TItemListDlg* itemListDlg_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    Launcher launcher_;
};
