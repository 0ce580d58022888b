// Td3RemoteForm: the connection program's main window "D3 Tarnlink". It owns the connection strip,
// the terminal page with its status bar, the session, the menus, the capture file and the two
// profiles in use: CurrentConnection (what "&Go" opens) and the one the Connections tab edits (its
// page, TConnectionsPage, is made when the tab is first shown). Every question and notice goes
// through TTarnPrompts; the window settings live in QSettings.
#pragma once

#include "tarnlink/app/ConnectionsPage.h"
#include "tarnlink/app/LampShape.h"
#include "tarnlink/app/core/CaptureFile.h"
#include "tarnlink/app/core/ConnectionsEditor.h"
#include "tarnlink/app/core/ScreenSettings.h"
#include "tarnlink/core/KeyMap.h"
#include "tarnlink/core/TarnCommon.h"
#include "tarnlink/core/TarnSession.h"
#include "terminal/IpVT100EmulatorEx.h"
#include "terminal/widget/IpTerminal.h"

#include <QMainWindow>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TAutoLoginActionForm;
class TForm1;
class TarnSessionQt;
class TSessionLogin;
class TTarnPrompts;

class Td3RemoteForm : public QMainWindow, private SessionView
{
    Q_OBJECT
public:
    // exeDirectory: where the profiles live, ending with "/".
    Td3RemoteForm(TTarnPrompts& prompts, std::string exeDirectory, QWidget* parent = nullptr);
    ~Td3RemoteForm() override;

    // Connection strip.
    QWidget* BottomPanel;
    QLabel* Label4;
    QComboBox* ConnectToCombo;
    QPushButton* Button1;
    TLampShape* Shape1;
    QPushButton* Button2;
    // Pages.
    QTabWidget* PageControl1;
    QWidget* VTTab;
    TIpTerminalEx* IpTerminal1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanels[3];
    QWidget* ConnectionsTab;
    std::unique_ptr<TIpVT100EmulatorEx> IpVT100EmulatorEx1;
    // Menus.
    QAction* Open1;
    QAction* New1;
    QAction* SaveScreenSettings1;
    QAction* ShrinkOnSvcConnect1;
    QAction* LaunchEditoronConnect1;
    QAction* FullSize1;
    QAction* CaptureText1;
    QAction* Font1;
    QAction* Connect1;
    QAction* SendQuorlResponse1;
    QAction* ResetUpload1;
    QMenu* PopupMenu1;
    QAction* AddtoActions1;
    QAction* Copy1;
    QAction* Paste1;

    const std::string& ExeDirectory() const { return exeDirectory_; }
    TTarnSetting* CurrentConnection() const { return currentConnection_.get(); }
    TTarnSetting* EditingConnection() const { return editor_.Editing(); }
    TConnectionsEditor& ConnectionsEditor() { return editor_; }
    // The Connections tab's page; nullptr until the tab is first shown (or "&New" chosen).
    TConnectionsPage* ConnectionsPage() const { return page_; }
    int SavedHeight() const { return savedHeight_; }
    bool IsShrunk() const { return isShrunk_; }
    bool CaptureActive() const { return captureActive_; }
    TCaptureFile& CaptureFile() { return captureFile_; }
    TarnSession& Session();
    const TKeyTable& LiveKeyTable() const { return liveKeyTable_; }
    // The Auto Login Actions window, made after this one at start-up.
    void SetActionForm(TAutoLoginActionForm* form);
    // The Quorl Decoder dialog once it has been opened.
    TForm1* QuorlDecoder() const { return quorlDecoder_; }

    void LoadScreenSettings();
    void SaveScreenSettings();
    void ShrinkToTerminal() override;
    void RestoreWindowSize() override;
    // Grows the window, when it must, until every row of the terminal shows at its font; the
    // window's height then.
    int HeightForAllRows();

public slots:
    void ConnectToComboChange();
    void CaptureText1Click();
    void Copy1Click();
    void Paste1Click();
    void Font1Click();
    void FullSize1Click();
    void ShrinkOnSvcConnect1Click();
    void LaunchEditoronConnect1Click();
    void SaveScreenSettings1Click();
    void New1Click();
    void Open1Click() {}
    void Button1Click();
    void Button2Click();
    void ResetUpload1Click();
    void AddtoActions1Click();
    void SendQuorlResponse1Click();
    // Right button released over the terminal at a global position.
    void IpTerminal1MouseUp(Qt::MouseButton button, const QPoint& globalPos);

    // The Connections tab's handlers, on its page (made first when it is not yet).
    void TitleEditEnter() { Page().TitleEditEnter(); }
    void TitleEditChange() { Page().TitleEditChange(); }
    void SaveClick() { Page().SaveClick(); }
    void Button8Click() { Page().Button8Click(); }
    void AddActionBtnClick() { Page().AddActionBtnClick(); }
    void InsertActionBtnClick() { Page().InsertActionBtnClick(); }
    void DeleteActionBtnClick() { Page().DeleteActionBtnClick(); }
    void MoveUpBtnClick() { Page().MoveUpBtnClick(); }
    void MoveDownBtnClick() { Page().MoveDownBtnClick(); }
    void FromActionBtnClick() { Page().FromActionBtnClick(); }
    void StringGrid1SetEditText(int row, int column) { Page().StringGrid1SetEditText(row, column); }
    void QuorlOptionChange() { Page().QuorlOptionChange(); }
    void FitConnectionGridColumns() { Page().FitConnectionGridColumns(); }

protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery, then FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void BuildConnectionStrip();
    void BuildTerminalPage();
    void BuildConnectionsTab();
    // The Connections tab's page, made the first time it is asked for.
    TConnectionsPage& Page();
    // The colour the activity lamp rests at: the Connections panel's background.
    QColor PanelColour() const;
    void BuildMenus();
    bool SessionConnected() const;
    // The terminal takes the keys whenever its page is in view and a session is up.
    void FocusTerminalIfShown();
    // This window active again, the terminal with the keys, once a dialog or helper window closed.
    void TakeBackKeyboard();
    // Every key first: while connected, a key the live key map holds sends its text and nothing else.
    void IpTerminal1KeyDown(uint16_t& key, uint8_t shift);
    // The selection onto the clipboard; false without a selection.
    bool CopySelection();
    // The check marks, the terminal font and the window size as they are now.
    TScreenSettings ShownScreenSettings() const;
    // The connection box lists these profiles, keeping the one it shows.
    void ListConnectionBox(const QStringList& names);
    // The connection box shows this entry and "&Go" opens it; none for -1, and "&Go" opens the
    // connection chosen before.
    void ShowConnection(int index);
    // The connection box's entry of that name; -1 when it lists none.
    int ConnectionBoxIndex(const QString& name) const;
    // The profile of that name becomes the connection "&Go" opens, its key map the live one.
    void LoadCurrentConnection(std::string name);
    void DropCurrentConnection();
    // The Connections tab shows the connection "&Go" opens.
    bool EditingIsCurrent() const;
    template <class F> void Guard(F&& command);
    void ShowErrorBox(const QString& message);

    // What the session asks of the window.
    void SetStatus(int panel, const std::string& text) override;
    void SetGoCaption(const std::string& caption) override;
    void SetLaunchEditorEnabled(bool enabled) override;
    void SetConnectionBoxEnabled(bool enabled) override;
    void ShowTerminalTab() override;
    void WriteTerminal(std::string_view text) override;
    void SetTerminalEnabled(bool enabled) override;
    void FocusTerminal() override;
    void ToggleActivityLamp() override;
    void ResetActivityLamp() override;
    void SyncProfileBox() override;
    void CaptureText(std::string_view text) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void RelayFailed(const std::string& status, const std::string& message) override;

    TTarnPrompts& prompts_;
    std::string exeDirectory_;
    std::unique_ptr<TTarnSetting> currentConnection_;
    TKeyTable liveKeyTable_;
    TConnectionsEditor editor_;
    TConnectionsPage* page_ = nullptr; // owned by ConnectionsTab
    TAutoLoginActionForm* actionForm_ = nullptr;
    TForm1* quorlDecoder_ = nullptr;
    // The socket, the relay's 500 ms timer and the session core.
    std::unique_ptr<TarnSessionQt> sessionQt_;
    TarnSession* session_ = nullptr;
    // The terminal's way to the host: typed bytes and the emulator's answers go out on the session,
    // Telnet-encoded, and nowhere while it is not connected (nor while the server reads nothing).
    struct SessionHostLink : TIpHostLink
    {
        explicit SessionHostLink(TarnSession& host) : session(host) {}
        void Write(std::string_view bytes) override { session.WriteFromTerminal(bytes); }
        void WriteChar(uint8_t ch) override { session.SendChar(static_cast<char>(ch)); }
        TarnSession& session;
    };
    SessionHostLink terminalHost_{*session_};
    std::unique_ptr<TSessionLogin> login_;
    TCaptureFile captureFile_;
    bool captureActive_ = false;
    bool relayFailureShown_ = false; // one box at a time; the status line tells of the rest
    bool activeWhenBlocked_ = false; // a dialog took the keyboard from this window
    bool reloadAtGo_ = false;        // the current connection's profile was saved during its session
    int savedHeight_ = -1;
    bool isShrunk_ = false;
    QFont dialogFont_;
};
