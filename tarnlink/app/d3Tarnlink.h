// Td3RemoteForm: the connection program's main window "D3 Tarnlink". It owns the connection strip,
// the terminal page with its status bar, the Connections tab, the menus, the capture file and the
// two profiles in use: CurrentConnection (what "&Go" opens) and the one the Connections tab edits.
// Every question and notice goes through TTarnPrompts; the window settings live in QSettings.
#pragma once

#include "tarnlink/app/core/CaptureFile.h"
#include "tarnlink/app/core/ConnectionsEditor.h"
#include "tarnlink/app/core/ScreenSettings.h"
#include "tarnlink/core/KeyMap.h"
#include "tarnlink/core/TarnCommon.h"
#include "tarnlink/core/TarnSession.h"
#include "terminal/IpVT100EmulatorEx.h"
#include "terminal/widget/IpTerminal.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class TAutoLoginActionForm;
class TForm1;
class TKeyMapperPanel;
class TarnSessionQt;
class TSessionLogin;
class TTarnPrompts;

// The round activity lamp of the connection strip.
class TLampShape : public QWidget
{
    Q_OBJECT
public:
    explicit TLampShape(QWidget* parent = nullptr);
    QColor BrushColor() const { return brush_; }
    void SetBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_{0xC0, 0xC0, 0xC0};
};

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
    // Connections tab: made when the tab is first shown (or a profile is first opened in it).
    QWidget* Panel1 = nullptr;
    QComboBox* TitleEdit = nullptr;
    QLineEdit* HostEdit = nullptr;
    QLineEdit* PortEdit = nullptr;
    QLineEdit* OnConnectEdit = nullptr;
    QCheckBox* AutoLoginCheck = nullptr;
    QPushButton* Save = nullptr;
    QPushButton* Button8 = nullptr;
    QWidget* ActionPanel = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QPushButton* AddActionBtn = nullptr;
    QPushButton* InsertActionBtn = nullptr;
    QPushButton* DeleteActionBtn = nullptr;
    QPushButton* MoveUpBtn = nullptr;
    QPushButton* MoveDownBtn = nullptr;
    QPushButton* FromActionBtn = nullptr;
    QPushButton* KeyButton = nullptr;
    TKeyMapperPanel* KeyMapper = nullptr;
    QLabel* QLLabel = nullptr;
    QLineEdit* QLPhraseEdit = nullptr;
    QComboBox* QuorlOption = nullptr;
    QWidget* KeyPanel = nullptr;
    QCheckBox* ScrivelCheck = nullptr;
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
    int SavedHeight() const { return savedHeight_; }
    bool IsShrunk() const { return isShrunk_; }
    bool CaptureActive() const { return captureActive_; }
    TCaptureFile& CaptureFile() { return captureFile_; }
    TarnSession& Session();
    const TKeyTable& LiveKeyTable() const { return liveKeyTable_; }
    // The Auto Login Actions window, made after this one at start-up.
    void SetActionForm(TAutoLoginActionForm* form) { actionForm_ = form; }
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
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery, then FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildConnectionStrip();
    void BuildTerminalPage();
    void BuildConnectionsTab();
    // The Connections tab's fields, grid and key mapper, made once: most sessions never open the
    // tab, and its widgets cost memory from the start.
    void BuildConnectionsPage();
    // The colour the activity lamp rests at: the Connections panel's background.
    QColor PanelColour() const;
    void BuildMenus();
    bool SessionConnected() const;
    // The terminal takes the keys whenever its page is in view and a session is up.
    void FocusTerminalIfShown();
    // Every key first: while connected, a key the live key map holds sends its text and nothing else.
    void IpTerminal1KeyDown(uint16_t& key, uint8_t shift);
    // The selection onto the clipboard; false without a selection.
    bool CopySelection();
    // The check marks, the terminal font and the window size as they are now.
    TScreenSettings ShownScreenSettings() const;
    // Fields and grid of the Connections tab to and from the editor.
    void TakeFields();
    void ShowFields();
    void ShowGrid();
    // The profiles beside the program, in the order the directory lists them.
    QStringList ConnectionNames() const;
    // The name box's list, its text kept.
    void SetProfileBoxList(const QStringList& names);
    void RefreshConnectionLists();
    // The connection box shows this entry (none for -1) and "&Go" opens it.
    void ShowConnection(int index);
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
    // The name box shows the connection box's entry at index, and the tab that profile.
    void SyncProfileBoxTo(int index);
    void CaptureText(std::string_view text) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void RelayFailed(const std::string& status, const std::string& message) override;

    TTarnPrompts& prompts_;
    std::string exeDirectory_;
    std::unique_ptr<TTarnSetting> currentConnection_;
    TKeyTable liveKeyTable_;
    TConnectionsEditor editor_;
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
    int savedHeight_ = -1;
    bool isShrunk_ = false;
    QFont dialogFont_;
    bool showingGrid_ = false;
    bool settingFields_ = false;
    // The connection box's entry at each connection made before the tab was: the tab, once made,
    // takes them up in turn as it would have then, while connected.
    std::vector<int> pendingSyncs_;
    bool replayingSyncs_ = false;
};
