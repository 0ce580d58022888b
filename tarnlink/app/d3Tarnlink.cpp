/*
 * The main window: a connection strip above a tab widget that holds the terminal page and the
 * Connections tab, plus menus and a pop-up for the terminal. It owns the session wrapper and
 * passes itself to it as the SessionView, and its setters below are the ways that view is updated.
 * The profile that "&Go" opens (currentConnection_) is separate from the one edited on the
 * Connections tab (editor_); the connection box ties the two. The tab's page is built only when
 * first shown. Screen settings are read at creation and saved on close and after each menu change
 * to them.
 */
#include "tarnlink/app/d3Tarnlink.h"

#include "tarnlink/app/ActionsForm.h"
#include "tarnlink/app/FileNameText.h"
#include "tarnlink/app/Latin1Text.h"
#include "tarnlink/app/QuorlDecoderForm.h"
#include "tarnlink/app/TarnPrompts.h"
#include "tarnlink/app/TarnSessionQt.h"
#include "tarnlink/app/core/RemoteFormLogic.h"
#include "tarnlink/app/core/ScreenSettings.h"
#include "tarnlink/core/SessionLogin.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor kLampLit(0xC0, 0xDC, 0xC0);

} // namespace

// Each initialiser uses ones named before it in the list: editor_ and the session take
// exeDirectory_, session_ points into sessionQt_, and login_ takes session_.
Td3RemoteForm::Td3RemoteForm(TTarnPrompts& prompts, std::string exeDirectory, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), exeDirectory_(std::move(exeDirectory)), editor_(exeDirectory_),
      sessionQt_(std::make_unique<TarnSessionQt>(static_cast<SessionView&>(*this), exeDirectory_)),
      session_(&sessionQt_->Session()), login_(std::make_unique<TSessionLogin>(*session_)),
      dialogFont_("Tahoma")
{
    dialogFont_.setPixelSize(11);
    setWindowTitle("D3 Tarnlink");
    QFont windowFont("Tahoma");
    windowFont.setPixelSize(12);
    setFont(windowFont);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    // The strip is built first because the layout adds BottomPanel right after.
    BuildConnectionStrip();
    layout->addWidget(BottomPanel);
    PageControl1 = new QTabWidget(central);
    PageControl1->setDocumentMode(true);
    // Stretch 1: the tabs take all the height the strip's fixed 41 pixels leave.
    layout->addWidget(PageControl1, 1);
    BuildTerminalPage();
    BuildConnectionsTab();
    BuildMenus();
    PageControl1->setCurrentWidget(VTTab);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == ConnectionsTab)
            Page(); // a window not shown gets no show event
        FocusTerminalIfShown();
    });
    // The menu bar's height is added so the area below it is 525 high.
    resize(635, 525 + menuBar()->sizeHint().height());
    // Run once every widget exists: it fills the connection box and applies the stored settings,
    // which set the font and the window size.
    FormCreate();
}

Td3RemoteForm::~Td3RemoteForm()
{
    // The terminal window outlives this object's members; it lets go of its emulator and host first.
    IpTerminal1->SetEmulator(nullptr);
    IpTerminal1->SetHostLink(nullptr);
    // The login leaves the session first; the session reports to this window while it goes.
    login_.reset();
    sessionQt_.reset();
}

TarnSession& Td3RemoteForm::Session()
{
    return *session_;
}

void Td3RemoteForm::BuildConnectionStrip()
{
    BottomPanel = new QWidget(this);
    // The fixed 41 is the height ShrinkToTerminal leaves of the central area.
    BottomPanel->setFixedHeight(41);
    auto* strip = new QHBoxLayout(BottomPanel);
    strip->setContentsMargins(8, 4, 8, 4);
    Label4 = new QLabel("Remote Host:", BottomPanel);
    ConnectToCombo = new QComboBox(BottomPanel);
    ConnectToCombo->setMinimumWidth(180);
    Button1 = new QPushButton("&Go", BottomPanel);
    Shape1 = new TLampShape(BottomPanel);
    Button2 = new QPushButton("Launch &Editor", BottomPanel);
    Button2->setEnabled(false);
    // Clicked or reached by Alt+G and Alt+E, never focused: Enter and Space typed for the host must
    // not press "&Stop" and drop the session.
    Button1->setFocusPolicy(Qt::NoFocus);
    Button2->setFocusPolicy(Qt::NoFocus);
    strip->addWidget(Label4);
    strip->addWidget(ConnectToCombo);
    strip->addWidget(Button1);
    strip->addStretch(1);
    strip->addWidget(Shape1);
    strip->addWidget(Button2);
    // activated fires only on a user's choice, not on setCurrentIndex from code, so ShowConnection
    // calls ConnectToComboChange itself.
    connect(ConnectToCombo, &QComboBox::activated, this, &Td3RemoteForm::ConnectToComboChange);
    connect(Button1, &QPushButton::clicked, this, &Td3RemoteForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Td3RemoteForm::Button2Click);
}

void Td3RemoteForm::BuildTerminalPage()
{
    VTTab = new QWidget;
    auto* page = new QVBoxLayout(VTTab);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    IpTerminal1 = new TIpTerminalEx(VTTab);
    IpVT100EmulatorEx1 = std::make_unique<TIpVT100EmulatorEx>();
    IpVT100EmulatorEx1->SetAnswerback("Tarnlink");
    IpVT100EmulatorEx1->SetDisplayUpperASCII(false);
    const char* colours = "Black=$0; Red=$80; Green=$8000; Yellow=$8080; Blue=$800000; Magenta=$800080; "
                          "Cyan=$808000; White=$C0C0C0; ";
    // Foreground and background take the same names and values.
    IpVT100EmulatorEx1->SetForeColorsStr(colours);
    IpVT100EmulatorEx1->SetBackColorsStr(colours);
    IpVT100EmulatorEx1->SetBoldColorsStr("Black=$808080; Red=$8080FF; Green=$80FF80; Yellow=$80FFFF; "
                                         "Blue=$FF8080; Magenta=$FF80FF; Cyan=$FFFF80; White=$FFFFFF; ");
    IpTerminal1->SetEmulator(IpVT100EmulatorEx1.get());
    IpTerminal1->SetActive(false);
    IpTerminal1->SetColor(kIpBlack);
    IpTerminal1->SetFontColor(kIpSilver);
    IpTerminal1->SetRows(25);
    IpTerminal1->SetScrollbackRows(1000);
    IpTerminal1->SetScrollback(false);
    IpTerminal1->SetUseLazyDisplay(false);
    // Growing the screen to 25 rows keeps the cursor on the old top row; the session starts at the top.
    IpVT100EmulatorEx1->ClearAll();
    QFont terminalFont("Courier New");
    terminalFont.setPointSize(9);
    IpTerminal1->SetTerminalFont(terminalFont);
    // Disabled until SetTerminalEnabled(true); while disabled, FocusTerminalIfShown gives it no
    // focus.
    IpTerminal1->setEnabled(false);
    IpTerminal1->SetHostLink(&terminalHost_);
    // The key comes by reference, so the handler can clear it.
    IpTerminal1->OnKeyDown = [this](TIpCustomTerminal&, uint16_t& key, uint8_t shift) {
        IpTerminal1KeyDown(key, shift);
    };
    // x and y are viewport coordinates; mapped to the screen for the pop-up menu.
    IpTerminal1->OnMouseUp = [this](TIpCustomTerminal&, Qt::MouseButton button, uint8_t, int x, int y) {
        IpTerminal1MouseUp(button, IpTerminal1->viewport()->mapToGlobal(QPoint(x, y)));
    };
    page->addWidget(IpTerminal1, 1);
    StatusBar1 = new QStatusBar(VTTab);
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {50, 200, 50};
    // Three panels; the third takes the spare width (stretch 1), and the second is centred below.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
    page->addWidget(StatusBar1);
    PageControl1->addTab(VTTab, "E&mulator");
}

void Td3RemoteForm::BuildConnectionsTab()
{
    ConnectionsTab = new QWidget;
    auto* tabLayout = new QVBoxLayout(ConnectionsTab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(ConnectionsTab, "Connec&tions");
    // Made as the tab shows, before the focus moves onto it.
    ConnectionsTab->installEventFilter(this);
}

TConnectionsPage& Td3RemoteForm::Page()
{
    // Built once; every later call returns the same page.
    if (page_)
        return *page_;
    TConnectionsPage::Links links;
    links.titleChanged = [this](const QString& title) {
        // Go opens the connection the box shows, so the box and the current connection move together
        // (a name the box does not list leaves "&Go" on the connection chosen before).
        if (!SessionConnected())
            ShowConnection(ConnectionBoxIndex(title));
    };
    links.profilesListed = [this](const QStringList& names) { ListConnectionBox(names); };
    links.profileSaved = [this](const QString& name) {
        // "&Go" opens the profile as saved: read again now, or at the next "&Go" when in use.
        if (!SessionConnected())
            ShowConnection(ConnectionBoxIndex(name));
        else if (EditingIsCurrent())
            reloadAtGo_ = true;
    };
    links.profileDeleted = [this] {
        // While connected, the box and the current connection stay; otherwise the first listed
        // profile becomes current.
        if (SessionConnected())
            return;
        if (ConnectToCombo->count() > 0)
            ShowConnection(0);
        else
            DropCurrentConnection(); // its file is gone with every other
    };
    // The action window's profile, or nullptr while no action window is set.
    links.collectedActions = [this] { return actionForm_ ? &actionForm_->Profile() : nullptr; };
    links.showError = [this](const std::exception& error) { ShowException(prompts_, this, error); };
    const auto editingIsLive = [this] { return EditingIsCurrent(); };
    // editingIsLive tells the page whether the profile it edits is the one in use (same connection
    // name); the live key table is handed over with it.
    page_ = new TConnectionsPage(editor_, liveKeyTable_, editingIsLive, std::move(links), ConnectionsTab);
    ConnectionsTab->layout()->addWidget(page_);
    if (ConnectionsTab->isVisible()) {
        // Made while the tab shows: shown and laid out now, as if it had been there all along.
        page_->show();
        ConnectionsTab->layout()->activate();
    }
    return *page_;
}

QColor Td3RemoteForm::PanelColour() const
{
    // The panel inherits the tab's palette, whether or not it has been made yet.
    return ConnectionsTab->palette().color(QPalette::Window);
}

void Td3RemoteForm::BuildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    Open1 = file->addAction("&Open", this, &Td3RemoteForm::Open1Click);
    // "&Open" has no command; greyed, it does not look like one that failed.
    Open1->setEnabled(false);
    New1 = file->addAction("&New", this, &Td3RemoteForm::New1Click);
    file->addSeparator();
    SaveScreenSettings1 = file->addAction("&Save Settings", this, &Td3RemoteForm::SaveScreenSettings1Click);

    QMenu* edit = menuBar()->addMenu("&Edit");
    ShrinkOnSvcConnect1 =
        edit->addAction("&Shrink On Svc Connect", this, &Td3RemoteForm::ShrinkOnSvcConnect1Click);
    LaunchEditoronConnect1 =
        edit->addAction("&Launch Editor on Connect", this, &Td3RemoteForm::LaunchEditoronConnect1Click);
    // Both marks start on, as TScreenSettings does, until LoadScreenSettings applies the stored
    // ones.
    for (QAction* check : {ShrinkOnSvcConnect1, LaunchEditoronConnect1}) {
        check->setCheckable(true);
        check->setChecked(true);
    }
    edit->addSeparator();
    FullSize1 = edit->addAction("&Full Size", this, &Td3RemoteForm::FullSize1Click);
    edit->addSeparator();
    CaptureText1 = edit->addAction("Capture Text", this, &Td3RemoteForm::CaptureText1Click);
    CaptureText1->setCheckable(true);

    QMenu* display = menuBar()->addMenu("&Display");
    Font1 = display->addAction("&Font", this, &Td3RemoteForm::Font1Click);

    QMenu* connection = menuBar()->addMenu("&Connection");
    Connect1 = connection->addAction("C&onnect/Disconnect");
    // The menu item clicks "&Go", so both take the same path through Button1Click.
    connect(Connect1, &QAction::triggered, Button1, &QPushButton::click);
    connection->addSeparator();
    SendQuorlResponse1 =
        connection->addAction("&Quorl Decoder", this, &Td3RemoteForm::SendQuorlResponse1Click);
    connection->addSeparator();
    ResetUpload1 = connection->addAction("&Reset Upload", this, &Td3RemoteForm::ResetUpload1Click);

    // The terminal's right-click menu, opened by IpTerminal1MouseUp.
    PopupMenu1 = new QMenu(this);
    AddtoActions1 = PopupMenu1->addAction("&Add to Actions", this, &Td3RemoteForm::AddtoActions1Click);
    Copy1 = PopupMenu1->addAction("&Copy", this, &Td3RemoteForm::Copy1Click);
    Paste1 = PopupMenu1->addAction("&Paste", this, &Td3RemoteForm::Paste1Click);
}

void Td3RemoteForm::FormCreate()
{
    Shape1->SetBrushColor(PanelColour());
    // -1 means the full height has not been taken yet; showEvent takes it at the first showing.
    savedHeight_ = -1;
    ConnectToCombo->addItems(ConnectionNameList(editor_));
    // The first profile becomes current at once, so "&Go" works without a choice; an empty list
    // leaves none.
    if (ConnectToCombo->count() > 0) {
        ConnectToCombo->setCurrentIndex(0);
        ConnectToComboChange();
    }
    // LoadScreenSettings starts from what the window shows, so a key missing from the store keeps
    // the current font, marks and size.
    LoadScreenSettings();
}

template <class F> void Td3RemoteForm::Guard(F&& command)
{
    try {
        // Any std::exception the command throws is shown in a box instead of leaving the slot.
        command();
    } catch (const std::exception& e) {
        ShowException(prompts_, this, e);
    }
}

void Td3RemoteForm::ShowErrorBox(const QString& message)
{
    prompts_.Tell(this, message, QMessageBox::Critical);
}

bool Td3RemoteForm::SessionConnected() const
{
    return session_->Connected();
}

bool Td3RemoteForm::EditingIsCurrent() const
{
    // Compared by name: they are separate objects read from the same file.
    return currentConnection_ && editor_.Editing() &&
           currentConnection_->ConnectionName() == editor_.Editing()->ConnectionName();
}

void Td3RemoteForm::ConnectToComboChange()
{
    LoadCurrentConnection(FileNameBytes(ConnectToCombo->currentText()));
}

void Td3RemoteForm::LoadCurrentConnection(std::string name)
{
    // A fresh load has the file's latest contents, so no reload is pending any more.
    reloadAtGo_ = false;
    currentConnection_.reset();
    currentConnection_ = std::make_unique<TTarnSetting>(std::move(name), exeDirectory_);
    session_->SetCurrentConnection(*currentConnection_);
    // The live table is the one IpTerminal1KeyDown looks keys up in.
    LoadKeyMap(liveKeyTable_, currentConnection_->GetKeyMapText());
    // A load error is shown, but the profile still becomes current.
    if (!currentConnection_->LoadError().empty())
        ShowErrorBox(QString::fromLocal8Bit(currentConnection_->LoadError()));
}

TScreenSettings Td3RemoteForm::ShownScreenSettings() const
{
    TScreenSettings settings;
    settings.launchOnConnect = LaunchEditoronConnect1->isChecked();
    settings.shrinkOnSvcConnect = ShrinkOnSvcConnect1->isChecked();
    const QFont font = IpTerminal1->font();
    settings.fontName = font.family().toStdString();
    // pointSize is -1 for a font sized in pixels; LoadScreenSettings ignores sizes of 0 or less.
    settings.fontSize = font.pointSize();
    settings.fontStyle = {font.bold(), font.italic(), font.underline(), font.strikeOut()};
    settings.appHeight = height();
    settings.appWidth = width();
    return settings;
}

void Td3RemoteForm::LoadScreenSettings()
{
    TScreenSettings settings = ShownScreenSettings();
    std::optional<ESettingsError> error;
    {
        QSettings store("Brindle Works", "Tarnlink");
        try {
            ::LoadScreenSettings(store, settings);
        } catch (const ESettingsError& e) {
            // Kept, so the values read before the bad one are still applied below and the error is
            // shown last.
            error = e;
        }
    }
    LaunchEditoronConnect1->setChecked(settings.launchOnConnect);
    ShrinkOnSvcConnect1->setChecked(settings.shrinkOnSvcConnect);
    QFont chosen = IpTerminal1->font();
    chosen.setFamily(QString::fromStdString(settings.fontName));
    if (settings.fontSize > 0)
        chosen.setPointSize(settings.fontSize);
    chosen.setBold(settings.fontStyle.bold);
    chosen.setItalic(settings.fontStyle.italic);
    chosen.setUnderline(settings.fontStyle.underline);
    chosen.setStrikeOut(settings.fontStyle.strikeout);
    IpTerminal1->SetTerminalFont(chosen);
    // Width and height are clamped to the screen's available area before the resize.
    const QSize available = screen()->availableGeometry().size();
    resize(ClampToScreen(settings.appWidth, available.width()),
           ClampToScreen(settings.appHeight, available.height()));
    // The session gets the marks as applied.
    session_->SetShrinkOnSvcConnect(settings.shrinkOnSvcConnect);
    session_->SetLaunchOnConnect(settings.launchOnConnect);
    if (error)
        ShowException(prompts_, this, *error);
}

void Td3RemoteForm::SaveScreenSettings()
{
    TScreenSettings settings = ShownScreenSettings();
    // While shrunk, the full height kept at the first showing is saved instead of the strip's.
    settings.appHeight = HeightToSave(height(), isShrunk_, savedHeight_);
    Guard([&] {
        QSettings store("Brindle Works", "Tarnlink");
        ::SaveScreenSettings(store, settings);
    });
}

void Td3RemoteForm::SetStatus(int panel, const std::string& text)
{
    // Panels 0 to 2; any other index is ignored.
    if (panel >= 0 && panel < 3)
        StatusPanels[panel]->setText(Latin1(text));
}

void Td3RemoteForm::SetGoCaption(const std::string& caption)
{
    Button1->setText(Latin1(caption));
    // repaint draws the new caption now rather than at the next pass of the event loop.
    Button1->repaint();
}

void Td3RemoteForm::SetLaunchEditorEnabled(bool enabled)
{
    Button2->setEnabled(enabled);
}

void Td3RemoteForm::SetConnectionBoxEnabled(bool enabled)
{
    ConnectToCombo->setEnabled(enabled);
}

void Td3RemoteForm::ShowTerminalTab()
{
    PageControl1->setCurrentWidget(VTTab);
}

void Td3RemoteForm::WriteTerminal(std::string_view text)
{
    IpTerminal1->WriteString(text);
}

void Td3RemoteForm::SetTerminalEnabled(bool enabled)
{
    IpTerminal1->setEnabled(enabled);
    FocusTerminalIfShown(); // connected: typing goes to the host
}

void Td3RemoteForm::FocusTerminal()
{
    IpTerminal1->setFocus();
}

void Td3RemoteForm::FocusTerminalIfShown()
{
    // Focus moves only when the terminal is enabled, the tabs are visible and the terminal page is
    // current.
    if (IpTerminal1->isEnabled() && !PageControl1->isHidden() && PageControl1->currentWidget() == VTTab)
        IpTerminal1->setFocus();
}

void Td3RemoteForm::ToggleActivityLamp()
{
    // Alternates between kLampLit and grey; any other colour, such as the panel's after a reset,
    // turns lit first.
    Shape1->SetBrushColor(Shape1->BrushColor() == kLampLit ? QColor(0xC0, 0xC0, 0xC0) : kLampLit);
}

void Td3RemoteForm::ResetActivityLamp()
{
    // The panel colour is neither lamp colour, so the next toggle lights it.
    Shape1->SetBrushColor(PanelColour());
}

void Td3RemoteForm::SyncProfileBox()
{
    // Before the tab's page is made, the editor alone takes the profile; the page shows it later.
    if (page_)
        page_->ShowProfileAt(ConnectToCombo->currentIndex());
    else
        editor_.ShowProfileAt(ConnectToCombo->currentIndex());
}

void Td3RemoteForm::CaptureText(std::string_view text)
{
    // Each block of received text goes to the file while capture is on.
    if (!captureActive_)
        return;
    const std::optional<std::string> failure = captureFile_.Write(text);
    if (!failure)
        return;
    // Off at once, so the message comes once; told after the block, not inside the data handler.
    captureActive_ = false;
    CaptureText1->setChecked(false);
    const QString message = "File Capture Error :" + QString::fromLocal8Bit(*failure);
    // Queued: the box opens after the current event, with its own copy of the message.
    QMetaObject::invokeMethod(
        this, [this, message] { prompts_.Tell(this, message, QMessageBox::Critical); }, Qt::QueuedConnection);
}

void Td3RemoteForm::ShowMessage(const std::string& text)
{
    prompts_.Tell(this, Latin1(text), QMessageBox::Information);
}

void Td3RemoteForm::ShowError(const std::string& text)
{
    ShowErrorBox(QString::fromStdString(text));
}

void Td3RemoteForm::RelayFailed(const std::string& status, const std::string& message)
{
    SetStatus(1, status);
    // Only the first failure queues a box; until it has been shown, later failures change only the
    // status panel.
    if (std::exchange(relayFailureShown_, true))
        return;
    // Told after the block, not inside the data handler.
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(message)] {
            ShowErrorBox(text);
            // Cleared after Tell returns, so the next failure is told again.
            relayFailureShown_ = false;
        },
        Qt::QueuedConnection);
}

void Td3RemoteForm::Button1Click()
{
    // Only a session that is not connected needs a profile; while connected, GoStop is called
    // directly.
    if (!SessionConnected()) {
        // An entry shown but no current connection (after it was dropped) loads the shown entry
        // again.
        if (!currentConnection_ && ConnectToCombo->currentIndex() >= 0)
            ConnectToComboChange();
        else if (currentConnection_ && reloadAtGo_) // saved while its session was open
            LoadCurrentConnection(currentConnection_->ConnectionName());
        // Still none: a notice instead of GoStop.
        if (!currentConnection_) {
            prompts_.Tell(this,
                          "There is no connection to open: choose one under \"Remote Host:\", or make one "
                          "on the Connections tab and save it.",
                          QMessageBox::Information);
            return;
        }
    }
    session_->GoStop();
}

void Td3RemoteForm::Button2Click()
{
    session_->LaunchEditor();
}

void Td3RemoteForm::ResetUpload1Click()
{
    session_->ResetUpload();
}

void Td3RemoteForm::SetActionForm(TAutoLoginActionForm* form)
{
    actionForm_ = form;
    // Watched so that its hiding hands the keyboard back to this window.
    if (form)
        form->installEventFilter(this);
}

void Td3RemoteForm::AddtoActions1Click()
{
    if (!CopySelection() || !actionForm_)
        return;
    actionForm_->AddtoActions1Click(Latin1Bytes(QApplication::clipboard()->text()));
}

void Td3RemoteForm::SendQuorlResponse1Click()
{
    if (!quorlDecoder_) {
        // Made on first use with this window as parent, then kept.
        quorlDecoder_ = new TForm1(this);
        quorlDecoder_->installEventFilter(this);
    }
    std::optional<std::string> phrase;
    // Without a current connection the decoder opens with no phrase (nullopt).
    if (currentConnection_)
        phrase = currentConnection_->GetQuorlPhrase();
    quorlDecoder_->Open(phrase);
    // Index 0 is the terminal page.
    PageControl1->setCurrentIndex(0);
}

void Td3RemoteForm::ShrinkToTerminal()
{
    PageControl1->hide();
    // The window's minimum still counts the hidden pages until its layout is redone.
    centralWidget()->layout()->activate();
    layout()->activate();
    // Measured after the relayout: window 600 high with central 560 becomes 600 - 560 + 41 = 81,
    // the frame, the menu bar and the strip.
    const int client = centralWidget()->height();
    resize(width(), height() - client + BottomPanel->height());
    isShrunk_ = true;
}

void Td3RemoteForm::RestoreWindowSize()
{
    // Cleared first, so HeightForAllRows below measures the terminal page.
    isShrunk_ = false;
    PageControl1->show();
    FocusTerminalIfShown();
    resize(width(), savedHeight_);
    // The full height was taken before a larger font may have been chosen.
    savedHeight_ = std::max(savedHeight_, HeightForAllRows());
}

int Td3RemoteForm::HeightForAllRows()
{
    // The terminal's page has its real size only while it is shown.
    if (isShrunk_ || PageControl1->isHidden() || PageControl1->currentWidget() != VTTab)
        return height();
    centralWidget()->layout()->activate();
    // 25 rows of 15 pixels need 375; a viewport 360 high grows the window by 15.
    const int missing = IpTerminal1->Rows() * IpTerminal1->CellHeight() - IpTerminal1->viewport()->height();
    if (missing > 0)
        resize(width(), height() + missing);
    return height();
}

void Td3RemoteForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // -1 only before the first showing, so later shows keep the height taken then.
    if (savedHeight_ == -1)
        // The saved height may be from a smaller font: every row shows from the start.
        savedHeight_ = HeightForAllRows();
}

void Td3RemoteForm::closeEvent(QCloseEvent* event)
{
    // Saved first, while the window still has its size and marks.
    SaveScreenSettings();
    // Going, the session is ended as "&Stop" ends it.
    if (session_->Connected())
        session_->GoStop();
    currentConnection_.reset();
    session_->SetCurrentConnection(std::nullopt);
    event->accept();
}

bool Td3RemoteForm::eventFilter(QObject* watched, QEvent* event)
{
    // The page is built at the tab's first Show; Page returns early after that.
    if (watched == ConnectionsTab && event->type() == QEvent::Show)
        Page();
    // The helper windows give the keyboard back as a dialog does.
    if ((watched == quorlDecoder_ || watched == actionForm_) && event->type() == QEvent::Hide)
        TakeBackKeyboard();
    return QMainWindow::eventFilter(watched, event);
}

bool Td3RemoteForm::event(QEvent* event)
{
    // Every dialog of this window (font, files, questions, notices) blocks it while it runs.
    if (event->type() == QEvent::WindowBlocked)
        activeWhenBlocked_ = isActiveWindow();
    else if (event->type() == QEvent::WindowUnblocked && std::exchange(activeWhenBlocked_, false))
        TakeBackKeyboard();
    return QMainWindow::event(event);
}

void Td3RemoteForm::TakeBackKeyboard()
{
    // Without a window manager a closed dialog leaves no window active: no keyboard, no caret.
    if (!isVisible())
        return;
    activateWindow();
    FocusTerminalIfShown();
}

void Td3RemoteForm::CaptureText1Click()
{
    // Toggled first; every path that ends without an open file sets it back to false, and the menu
    // mark follows it at the end.
    captureActive_ = !captureActive_;
    if (!captureActive_) {
        captureFile_.Close();
    } else {
        const QString name =
            prompts_.SaveFileName(this, "Text File (*.txt);;Comma Separated  (*.csv);;All Files (*)", "txt");
        if (name.isEmpty()) {
            captureActive_ = false;
        } else {
            // Any previous capture file is closed before the new name is looked at.
            captureFile_.Close();
            try {
                // An existing file: Yes overwrites, No appends, Cancel leaves capture off.
                if (QFileInfo::exists(name)) {
                    const auto answer = prompts_.Ask(
                        this, "Capture File: file exists", "Do you want to overwrite the existing file?",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                    if (answer == QMessageBox::Yes) {
                        captureFile_.Open(FileNameBytes(name), TCaptureFile::Mode::Overwrite);
                    } else if (answer == QMessageBox::No) {
                        captureFile_.Open(FileNameBytes(name), TCaptureFile::Mode::Append);
                        prompts_.Tell(this, "Data will be appended to \r\n" + name, QMessageBox::Information);
                    } else {
                        captureActive_ = false;
                    }
                } else {
                    captureFile_.Open(FileNameBytes(name), TCaptureFile::Mode::Overwrite);
                }
            } catch (const std::exception& e) {
                // Open's error is shown with the prefix, and capture stays off.
                ShowException(prompts_, this, e, "File Capture Error :");
                captureActive_ = false;
            }
        }
    }
    CaptureText1->setChecked(captureActive_);
}

bool Td3RemoteForm::CopySelection()
{
    if (!IpTerminal1->HasSelection())
        return false;
    // Copied and then deselected, so a second "&Copy" finds nothing to copy.
    IpTerminal1->CopyToClipboard();
    IpTerminal1->ClearSelection();
    return true;
}

void Td3RemoteForm::Copy1Click()
{
    CopySelection();
}

void Td3RemoteForm::IpTerminal1KeyDown(uint16_t& key, uint8_t shift)
{
    // A key already cleared, or any key while not connected, is left to the terminal.
    if (key == 0 || !SessionConnected())
        return;
    const std::string& mapped = MappedKeyText(liveKeyTable_, key, shift);
    if (mapped.empty())
        return;
    IpTerminal1->SendText(mapped);
    // Cleared, as the early return above treats 0: a key already dealt with.
    key = 0;
}

void Td3RemoteForm::Paste1Click()
{
    if (!SessionConnected())
        return;
    try {
        // The clipboard text is sent as Latin-1 bytes.
        session_->Write(Latin1Bytes(QApplication::clipboard()->text()));
    } catch (...) {
        // A paste that cannot be sent is simply not sent.
    }
}

void Td3RemoteForm::IpTerminal1MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::RightButton)
        return;
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    // Paste needs text on the clipboard; Copy and Add to Actions need a selection; with neither,
    // no menu opens.
    Paste1->setEnabled(clipboard && clipboard->hasText());
    Copy1->setEnabled(IpTerminal1->HasSelection());
    AddtoActions1->setEnabled(Copy1->isEnabled());
    if (!Paste1->isEnabled() && !Copy1->isEnabled())
        return;
    PopupMenu1->popup(globalPos);
}

void Td3RemoteForm::Font1Click()
{
    const std::optional<QFont> font =
        prompts_.ChooseFont(this, FontDialogPreset(dialogFont_, IpTerminal1->font()));
    if (!font)
        return;
    dialogFont_ = *font;
    IpTerminal1->SetTerminalFont(*font);
    // Lets the terminal take on its new font before the viewport is measured below.
    QApplication::processEvents();
    const QFontMetrics metrics(IpTerminal1->font());
    const QSize terminal = IpTerminal1->viewport()->size();
    const TSize fit = FontFitWindowSize({width(), height()}, {terminal.width(), terminal.height()},
                                        metrics.horizontalAdvance(QString(80, 'w')), metrics.height());
    resize(fit.width, fit.height);
    // The new font is saved at once.
    SaveScreenSettings();
}

void Td3RemoteForm::FullSize1Click()
{
    // Only a window lower than the full height is restored, through the session.
    if (height() < savedHeight_)
        session_->RestoreWindowSize();
}

void Td3RemoteForm::ShrinkOnSvcConnect1Click()
{
    // The session gets the new mark, and the settings are saved at once.
    session_->SetShrinkOnSvcConnect(ShrinkOnSvcConnect1->isChecked());
    SaveScreenSettings();
}

void Td3RemoteForm::LaunchEditoronConnect1Click()
{
    session_->SetLaunchOnConnect(LaunchEditoronConnect1->isChecked());
    SaveScreenSettings();
}

void Td3RemoteForm::SaveScreenSettings1Click()
{
    SaveScreenSettings();
}

void Td3RemoteForm::New1Click()
{
    // The page is made before the tab is brought forward.
    Page();
    ConnectionsTab->setVisible(true);
    PageControl1->setCurrentWidget(ConnectionsTab);
}

void Td3RemoteForm::ListConnectionBox(const QStringList& names)
{
    const int shownIndex = ConnectToCombo->currentIndex();
    const QString shown = ConnectToCombo->currentText();
    ConnectToCombo->clear();
    ConnectToCombo->addItems(names);
    // -1 stays -1; otherwise the shown name's new index, or -1 when it is no longer listed.
    ConnectToCombo->setCurrentIndex(shownIndex < 0 ? -1 : static_cast<int>(names.indexOf(shown)));
}

int Td3RemoteForm::ConnectionBoxIndex(const QString& name) const
{
    // Exact: profile names differ by letter case as their files do.
    return ConnectToCombo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

void Td3RemoteForm::ShowConnection(int index)
{
    // -1 clears the box.
    ConnectToCombo->setCurrentIndex(index);
    // With no entry shown, "&Go" still opens the connection chosen last.
    if (index >= 0)
        ConnectToComboChange();
}

void Td3RemoteForm::DropCurrentConnection()
{
    currentConnection_.reset();
    session_->SetCurrentConnection(std::nullopt);
    // With the table cleared, IpTerminal1KeyDown maps no key.
    liveKeyTable_.Clear();
}
