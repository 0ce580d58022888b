/*
 * Builds the editor's main window around a PickBasicRichEdit control and connects its toolbar,
 * menus and status bar to handlers that either work on the local text or ask the D3 command client
 * to load, save, compile, catalog or check an item. Every handler that can throw runs inside
 * Guard, which turns an exception into an error box, and every question and dialog goes through
 * the prompts object. BusyScope wraps the longer steps with an hourglass and, where asked, a
 * frozen editor. After a change of text, caret or item, UpdateStatus refreshes the four status
 * panels, the caption and the title used by later boxes; the search handlers share
 * ReplaceFindinText, which may wrap to the start once.
 */
#include "scrivel/app/Scrivelform.h"

#include "scrivel/app/FindReplaceDialog.h"
#include "scrivel/app/ScrivelPrompts.h"
#include "scrivel/app/core/ReplacePass.h"
#include "scrivel/app/core/ScrivelEntries.h"
#include "scrivel/app/core/ScrivelMessages.h"
#include "scrivel/app/core/ScrivelStartup.h"
#include "scrivel/app/core/ScrivelStatus.h"
#include "scrivel/app/d3ItemListDlg.h"
#include "scrivel/editor/PickBasicRichEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <exception>

namespace {

// Hourglass cursor and, where asked, an editor that does not repaint, for the length of a command;
// both are restored however the command ends.
class BusyScope
{
public:
    // Only an editor that is to be frozen is stored; with freezeEditor false, editor_ stays null
    // and the destructor leaves the editor alone.
    BusyScope(QWidget* editor, bool hourglass, bool freezeEditor)
        : editor_(freezeEditor ? editor : nullptr), hourglass_(hourglass)
    {
        if (hourglass_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        if (editor_)
            editor_->setUpdatesEnabled(false);
    }
    // Undoes the constructor's steps in reverse order, also when the command throws and the scope
    // unwinds into Guard.
    ~BusyScope()
    {
        if (editor_)
            editor_->setUpdatesEnabled(true);
        if (hourglass_)
            QApplication::restoreOverrideCursor();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QWidget* editor_;
    bool hourglass_;
};

// Server text arrives as CP1252: its line breaks are made displayable first, then each byte
// becomes a character.
QString MessageText(const std::string& cp1252)
{
    return FromCp1252(DisplayLineBreaks(cp1252));
}

// File names are passed to the client in QFile's local 8-bit path encoding, not as CP1252.
std::string PathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Item parts are CP1252 bytes; the status texts are built from UTF-8, which fromStdString reads
// back in UpdateStatus.
std::string Utf8(const std::string& cp1252)
{
    return FromCp1252(cp1252).toStdString();
}

} // namespace

TForm1::TForm1(TScrivelPrompts& prompts, const QString& programDir,
               const std::optional<QString>& firstArgument, ClientEnvironment& environment, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), programDir_(programDir), firstArgument_(firstArgument)
{
    setObjectName("Form1");
    setWindowTitle("d3 Scrivel");
    resize(735, 489);

    PickBasicRichEdit1 = new TPickBasicRichEdit(this);
    PickBasicRichEdit1->setObjectName("PickBasicRichEdit1");
    QFont editorFont("courier new");
    editorFont.setStyleHint(QFont::TypeWriter);
    editorFont.setPixelSize(13);
    PickBasicRichEdit1->SetTextFont(editorFont);
    PickBasicRichEdit1->setLineNumberColour(TPickBasicRichEdit::ToQColor(scrivel::clGray));
    PickBasicRichEdit1->setFormatSpaceBoundary(0);
    PickBasicRichEdit1->setFormatSpaceIndent(0);
    setCentralWidget(PickBasicRichEdit1);

    // Order matters: the document wraps the editor and the client wraps the document, so each must
    // exist before the next.
    document_ = std::make_unique<TEditorDocument>(*PickBasicRichEdit1);
    client_ = std::make_unique<D3CommandClient>(*document_, environment);
    // The client calls back so the user can choose among the items listed in a server reply;
    // ChooseItem returns an empty string when that list is cancelled.
    client_->onChooseItem = [this](const std::string& reply) { return ChooseItem(reply); };

    ReplaceDialog1 = new TReplaceDialog(this);
    connect(ReplaceDialog1, &TReplaceDialog::Find, this, &TForm1::ReplaceDialog1Find);
    connect(ReplaceDialog1, &TReplaceDialog::Replace, this, &TForm1::ReplaceDialog1Replace);

    BuildToolBar();
    BuildMenus();
    BuildStatusBar();
    connect(PickBasicRichEdit1, &TPickBasicRichEdit::onKeyUp, this, &TForm1::PickBasicRichEdit1KeyUp);
    connect(PickBasicRichEdit1, &TPickBasicRichEdit::onClick, this, &TForm1::PickBasicRichEdit1Click);

    d3LoadSaveDlg = new Td3LoadSaveDlg(this);
    // Starting a new window is held as a replaceable function; by default it starts a detached
    // process in the program's folder.
    launcher_ = [](const QString& program, const QStringList& arguments, const QString& directory) {
        return QProcess::startDetached(program, arguments, directory);
    };
    // Runs last, because it writes to the toolbar's connector label and sets up the client.
    FormCreate(firstArgument);
}

TForm1::~TForm1() = default;

void TForm1::BuildToolBar()
{
    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    QStyle* look = style();
    // Captures by reference; it runs only inside this method, while look and ToolBar1 are set.
    auto button = [&](QToolButton*& slot, const char* name, const QString& hint, QStyle::StandardPixmap icon,
                      const QString& text, void (TForm1::*handler)()) {
        slot = new QToolButton(ToolBar1);
        slot->setObjectName(name);
        slot->setToolTip(hint);
        slot->setIcon(look->standardIcon(icon));
        slot->setText(text);
        slot->setAutoRaise(true);
        connect(slot, &QToolButton::clicked, this, handler);
        ToolBar1->addWidget(slot);
    };
    button(ToolButton8, "ToolButton8", "Open New Page", QStyle::SP_FileIcon, "New",
           &TForm1::ToolButton8Click);
    ToolBar1->addSeparator();
    button(ToolButton2, "ToolButton2", "Open (windows) file", QStyle::SP_DialogOpenButton, "Open",
           &TForm1::LoadBtnClick);
    button(ToolButton3, "ToolButton3", "Save (windows) file", QStyle::SP_DialogSaveButton, "Save",
           &TForm1::SaveBtnClick);
    ToolBar1->addSeparator();
    button(ToolButton9, "ToolButton9", "Open d3 File", QStyle::SP_ArrowDown, "d3 Open", &TForm1::d3LoadClick);
    button(ToolButton10, "ToolButton10", "Save d3 File", QStyle::SP_ArrowUp, "d3 Save", &TForm1::d3SaveClick);
    ToolBar1->addSeparator();
    button(ToolButton4, "ToolButton4", "Print", QStyle::SP_ComputerIcon, "Print", &TForm1::PrintBtnClick);
    button(ToolButton1, "ToolButton1", "Search and Replace", QStyle::SP_FileDialogContentsView, "Replace",
           &TForm1::Replace1Click);
    button(ToolButton7, "ToolButton7", "Goto Line ", QStyle::SP_ArrowForward, "Goto", &TForm1::gotobtnclick);
    ToolBar1->addSeparator();
    button(ToolButton12, "ToolButton12", "Compile", QStyle::SP_MediaPlay, "Compile", &TForm1::StdCompileBtn);
    button(ToolButton13, "ToolButton13", "Flash Compile", QStyle::SP_MediaSeekForward, "Flash",
           &TForm1::FlashCompileBtn);
    button(ToolButton15, "ToolButton15", "Syntax Check", QStyle::SP_DialogApplyButton, "Check",
           &TForm1::SyntaxCheck);
    ToolBar1->addSeparator();
    button(ToolButton17, "ToolButton17", "Reformat Basic Code", QStyle::SP_FileDialogListView, "Format",
           &TForm1::Format1Click);
    button(ToolButton19, "ToolButton19", "Show Line Numbers (Read Only)", QStyle::SP_FileDialogDetailedView,
           "Numbers", &TForm1::ToolButton19Click);
    // Checkable so it shows whether numbers are on; UpdateStatus and ToolButton19Click set its
    // state from the editor rather than from the click.
    ToolButton19->setCheckable(true);
    ToolBar1->addSeparator();
    TarnlinkLabel = new QLabel("Tarnlink:", ToolBar1);
    TarnlinkLabel->setObjectName("TarnlinkLabel");
    ToolBar1->addWidget(TarnlinkLabel);
}

void TForm1::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    // Without a handler the action stays unconnected; the empty default shortcut leaves it without
    // a key.
    auto item = [this](QMenu* menu, const QString& caption, void (TForm1::*handler)() = nullptr,
                       const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu* file = bar->addMenu("&File");
    item(file, "&New", &TForm1::New1Click);
    item(file, "New &Window", &TForm1::ToolButton8Click);
    file->addSeparator();
    item(file, "&Load", &TForm1::LoadBtnClick);
    item(file, "&Save", &TForm1::SaveBtnClick);
    file->addSeparator();
    item(file, "d3 L&oad", &TForm1::d3LoadClick);
    item(file, "d3 S&ave", &TForm1::d3SaveClick);
    file->addSeparator();
    item(file, "&Export as RTF", &TForm1::ExportasRTF1Click);
    file->addSeparator();
    item(file, "&Print", &TForm1::PrintBtnClick);
    item(file, "Page Set&up", &TForm1::PageSetup1Click);
    file->addSeparator();
    item(file, "E&xit", &TForm1::Exit1Click);

    QMenu* edit = bar->addMenu("&Edit");
    item(edit, "&Cut", &TForm1::Cut1Click);
    item(edit, "C&opy", &TForm1::Copy1Click);
    item(edit, "&Paste", &TForm1::Paste1Click);
    edit->addSeparator();
    item(edit, "&Format", &TForm1::Format1Click);
    item(edit, "&Remove Blanks", &TForm1::RemoveBlanks1Click);

    QMenu* search = bar->addMenu("&Search");
    item(search, "&Find", &TForm1::Find1Click, QKeySequence("Ctrl+F"));
    item(search, "&Replace", &TForm1::Replace1Click, QKeySequence("Ctrl+H"));
    search->addSeparator();
    item(search, "&Goto Line", &TForm1::gotobtnclick, QKeySequence("Ctrl+G"));

    QMenu* display = bar->addMenu("Display");
    item(display, "&Default Font", &TForm1::FontClick);
    item(display, "&Refresh", &TForm1::RefreshBtnClick);
    item(display, "&Show Line Numbers", &TForm1::ToolButton19Click);

    QMenu* compile = bar->addMenu("&Compile");
    item(compile, "&Non Flash", &TForm1::StdCompileBtn);
    item(compile, "&Flash", &TForm1::FlashCompileBtn);
    compile->addSeparator();
    item(compile, "&Syntax Check", &TForm1::SyntaxCheck);
    compile->addSeparator();
    item(compile, "&Catalog", &TForm1::Catalog1Click);
    item(compile, "&Decatalog", &TForm1::Decatalog1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    item(PopupMenu1, "&Cut", &TForm1::Cut1Click);
    item(PopupMenu1, "C&opy", &TForm1::Copy1Click);
    item(PopupMenu1, "&Paste", &TForm1::Paste1Click);
    // The editor then emits customContextMenuRequested instead of showing its own menu, and
    // PopupMenu1 is shown at that point.
    PickBasicRichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);

    // Ctrl+Y redoes, as in the rich edit control; the platform's own redo key stays as well.
    auto* redo = new QAction(PickBasicRichEdit1);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    // WidgetShortcut makes Ctrl+Y act only while the editor has focus.
    redo->setShortcutContext(Qt::WidgetShortcut);
    connect(redo, &QAction::triggered, this, [this] {
        if (!PickBasicRichEdit1->isReadOnly()) // numbered text is not to be changed
            PickBasicRichEdit1->redo();
    });
    PickBasicRichEdit1->addAction(redo);
    connect(PickBasicRichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(PickBasicRichEdit1->mapToGlobal(at)); });
}

void TForm1::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(true);
    const struct
    {
        const char* text;
        int width;
    } initial[StatusPanelCount] = {{"Line: ", 150}, {"Column:", 100}, {"Saved", 100}, {"File:", 100}};
    for (int i = 0; i < StatusPanelCount; ++i) {
        StatusPanels[i] = new QLabel(initial[i].text, bar);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        StatusPanels[i]->setMinimumWidth(initial[i].width);
        // The file panel takes the rest of the bar.
        const bool last = i == FilePanel;
        if (!last)
            StatusPanels[i]->setFixedWidth(initial[i].width);
        // Stretch 1 lets the file panel take whatever width the other panels leave.
        bar->addWidget(StatusPanels[i], last ? 1 : 0);
    }
}

void TForm1::FormCreate(const std::optional<QString>& firstArgument)
{
    // programDir_ is joined directly to the file name, so it has to end in a path separator.
    const std::vector<std::string> settings = ReadSettingsFile(PathBytes(programDir_ + "Scrivel.inf"));
    std::optional<std::string> argument;
    if (firstArgument)
        argument = PathBytes(*firstArgument);
    // ReadStartup works out the command path, the default account and any local file to open from
    // the folder, the settings and the argument.
    const StartupOptions options = ReadStartup(PathBytes(programDir_), settings, argument);
    client_->setD3CommandPath(options.commandPath);
    client_->d3AccountDefault = options.accountDefault;

    QString connectorName;
    // The connector's name is shown only when the command path came from the argument; otherwise
    // the label is emptied.
    if (options.commandPathFromArgument)
        connectorName = PathText(client_->ControllingConnector());
    TarnlinkLabel->setText(connectorName);
    // The client asks through this callback whether to keep waiting when a reply is late.
    client_->onTimeout = [this](int timeOut, int& newTimeout) { CommunicationsTimeout(timeOut, newTimeout); };
    // The request names' random part is seeded by the client's environment.
    if (!options.localFile.empty())
        Guard([&] {
            // A failing startup file shows an error box through Guard, and the window still opens
            // with an empty text.
            LoadLocalFile(PathText(options.localFile));
            UpdateStatus();
        });
}

// Only std::exception is caught; the error box is titled with the last title UpdateStatus set.
template <class F> void TForm1::Guard(F&& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        ShowException(prompts_, this, applicationTitle_, error);
    }
}

void TForm1::ShowError(const QString& message)
{
    prompts_.Tell(this, applicationTitle_, message, QMessageBox::Critical);
}

void TForm1::ShowMessage(const QString& message)
{
    prompts_.Tell(this, applicationTitle_, message, QMessageBox::NoIcon);
}

void TForm1::Inform(const QString& message)
{
    prompts_.Tell(this, "Information", message, QMessageBox::Information);
}

void TForm1::UpdateStatus()
{
    // Editor and client state are gathered as plain strings, and MakeStatusTexts composes every
    // text from them.
    StatusInput in;
    in.row = PickBasicRichEdit1->Row();
    in.lineCount = PickBasicRichEdit1->LineCount();
    in.col = PickBasicRichEdit1->Col();
    in.saved = PickBasicRichEdit1->Saved();
    in.workingFile = client_->WorkingFile();
    in.account = Utf8(client_->CurrentItem.Account);
    in.fileName = Utf8(client_->CurrentItem.FileName);
    in.itemName = Utf8(client_->CurrentItem.ItemName);
    in.localFileName = PickBasicRichEdit1->LocalFileName().toStdString();
    in.connectorLabel = TarnlinkLabel->text().toStdString();
    const StatusTexts texts = MakeStatusTexts(in);

    const std::string* panelTexts[StatusPanelCount] = {&texts.line, &texts.column, &texts.saved, &texts.file};
    for (int i = 0; i < StatusPanelCount; ++i) {
        QLabel* panel = StatusPanels[i];
        // A panel whose size is fixed in both directions asks for no new layout of the status bar
        // when its text changes; otherwise every key would lay the bar out again for the column.
        // All but the file panel have a fixed width; they keep the height the bar gave them.
        if (i != FilePanel && panel->isVisible() && panel->minimumHeight() != panel->maximumHeight())
            panel->setFixedHeight(panel->height());
        const QString text = QString::fromStdString(*panelTexts[i]);
        // A panel is only given new text when it differs, which spares a repaint on each key for
        // unchanged panels.
        if (panel->text() != text)
            panel->setText(text);
    }
    ToolButton19->setChecked(PickBasicRichEdit1->ShowLineNumbers());
    setWindowTitle(QString::fromStdString(texts.caption));
    // The title is kept for the captions of later message boxes, Guard's error boxes among them.
    applicationTitle_ = QString::fromStdString(texts.title);
    setWindowIconText(applicationTitle_);
}

bool TForm1::PromptSave()
{
    // Nothing unsaved: the caller goes ahead without a question.
    if (PickBasicRichEdit1->Saved())
        return true;
    const QMessageBox::StandardButton answer =
        prompts_.Ask(this, "Confirm", "Not Saved, Save Now?",
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
    // No goes ahead and lets the caller discard the changes.
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false; // Cancel or Escape: the text stays as it is, and so does the window
    // A text with no origin yet is offered the local save dialog.
    if (!PickBasicRichEdit1->LocalFileName().isEmpty() || client_->WorkingFile().empty())
        return SaveLocal();
    // Otherwise the text came from a D3 item and is saved back there; the caller goes ahead only
    // when that save succeeds.
    return SaveD3();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Written with try rather than Guard, because a failure must ignore the event and keep the
    // window open.
    try {
        if (!PromptSave()) {
            event->ignore();
            return;
        }
        // The loaded item's transfer file is deleted only once closing is certain.
        if (!client_->WorkingFile().empty())
            std::remove(client_->WorkingFile().c_str());
        // The modeless dialog is hidden along with the window.
        ReplaceDialog1->hide();
        event->accept();
    } catch (const std::exception& error) {
        event->ignore();
        ShowException(prompts_, this, applicationTitle_, error);
    }
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::New1Click()
{
    Guard([&] {
        if (!PromptSave())
            return;
        // The client clears the document, and the status then shows the empty page.
        client_->ClearDocument();
        UpdateStatus();
    });
}

void TForm1::LoadLocalFile(const QString& fileName)
{
    // The editor reads the whole file before it replaces its text, so a failed load keeps the text.
    BusyScope busy(PickBasicRichEdit1, true, false);
    // Hourglass only: the editor is not frozen while it loads.
    PickBasicRichEdit1->LoadTextFile(fileName);
}

void TForm1::LoadBtnClick()
{
    Guard([&] {
        if (!PromptSave())
            return;
        // The dialog opens on the current local file's name.
        const QString name = prompts_.OpenFileName(this, PickBasicRichEdit1->LocalFileName());
        if (name.isEmpty())
            return;
        LoadLocalFile(name);
        // The text is now the local file's: the D3 item it replaced is forgotten with its transfer
        // file, so that neither the status nor "Save d3 File" still points at that item.
        if (!client_->WorkingFile().empty() || !(client_->CurrentItem == Td3Filename{})) {
            client_->ClearDocument();
            // The local name is set again after ClearDocument, so the status and a later local
            // save point at the file just loaded.
            PickBasicRichEdit1->setLocalFileName(name);
        }
        UpdateStatus();
    });
}

bool TForm1::SaveLocal()
{
    // Repaints are held back only while line numbers are shown; no hourglass, since a dialog comes
    // first.
    BusyScope frozen(PickBasicRichEdit1, false, PickBasicRichEdit1->ShowLineNumbers());
    const QString name = prompts_.SaveFileName(this, PickBasicRichEdit1->LocalFileName(), QString());
    // A cancelled dialog returns false, so PromptSave keeps both the text and the window.
    if (name.isEmpty())
        return false;
    PickBasicRichEdit1->SaveTextFile(name);
    UpdateStatus();
    return true;
}

void TForm1::SaveBtnClick()
{
    Guard([&] { SaveLocal(); });
}

void TForm1::d3LoadClick()
{
    Guard([&] {
        if (!PromptSave())
            return;
        const std::optional<Td3Filename> address =
            AskAddress("Load D3 file", client_->CurrentItem, Td3LoadSaveDlg::Use::Load);
        if (!address)
            return;
        BusyScope busy(PickBasicRichEdit1, true, true);
        // The old transfer file is remembered so it can be deleted once a new load has replaced
        // it.
        const std::string previous = client_->WorkingFile();
        // A failed or cancelled load keeps the document and its transfer file; a new item replaces both.
        client_->LoadD3Item(*address);
        // The old file is removed only when the client's working file has changed; a failed load,
        // or one that keeps the same name, leaves it in place.
        if (!previous.empty() && previous != client_->WorkingFile())
            std::remove(previous.c_str());
        UpdateStatus();
    });
}

bool TForm1::SaveD3()
{
    BusyScope frozen(PickBasicRichEdit1, false, PickBasicRichEdit1->ShowLineNumbers());
    // Saving an empty text would overwrite the item with nothing, so that takes an explicit Yes.
    if (PickBasicRichEdit1->document()->isEmpty() &&
        prompts_.Ask(this, "Warning", "Are you sure?  This will blank the current file!!",
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning) != QMessageBox::Yes)
        return false;

    Td3Filename shown = client_->CurrentItem;
    // With an item name but no file, the client is asked to fill the address from its MD entry;
    // when it cannot, the dialog starts on the address as it was.
    if (!shown.ItemName.empty() && shown.FileName.empty()) {
        Td3Filename fromMd{"", "", shown.ItemName};
        if (client_->SourceFromMDEntry(fromMd))
            shown = fromMd;
    }
    const std::optional<Td3Filename> address = AskAddress("Save D3 file", shown, Td3LoadSaveDlg::Use::Save);
    // A cancelled dialog and a failed save both return false and leave CurrentItem as it was.
    if (!address || !client_->SaveD3Item(*address))
        return false;
    Inform("Saved.");
    // The saved address becomes the current item only after success, so the next save offers it.
    client_->CurrentItem = *address;
    UpdateStatus();
    return true;
}

void TForm1::d3SaveClick()
{
    Guard([&] { SaveD3(); });
}

void TForm1::StdCompileBtn()
{
    Compile(false);
}

void TForm1::FlashCompileBtn()
{
    Compile(true);
}

void TForm1::Compile(bool flash)
{
    Guard([&] {
        const QString prefix = flash ? "Flash " : "";
        if (!PickBasicRichEdit1->Saved())
            SaveD3(); // the compile goes on even when the save is cancelled
        // The box appears only when the client reports a successful compile.
        if (client_->CompileItem(flash))
            ShowMessage(prefix + "Compiled Ok.");
    });
}

void TForm1::Catalog1Click()
{
    Cataloging(false);
}

void TForm1::Decatalog1Click()
{
    Cataloging(true);
}

void TForm1::Cataloging(bool decatalog)
{
    Guard([&] {
        const QString verb = decatalog ? "Decatalog" : "Catalog";
        const std::optional<Td3Filename> chosen =
            AskAddress(verb + " file", client_->CurrentItem, Td3LoadSaveDlg::Use::Other);
        if (!chosen)
            return;
        const Td3Filename& address = *chosen;
        // An empty item name asks for the whole file; with an empty file name as well there is
        // nothing to do.
        if (address.ItemName.empty()) {
            if (address.FileName.empty())
                return;
            const std::string question = WholeFileConfirmText(ToCp1252(verb), address.FileName);
            // No is the default button, so Enter does not act on a whole file.
            if (prompts_.Ask(this, "Warning", FromCp1252(question), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Warning, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        if (client_->CatalogItem(address, decatalog))
            ShowMessage(verb + "ed ok.");
    });
}

void TForm1::SyntaxCheck()
{
    Guard([&] {
        if (client_->CheckSyntax())
            ShowMessage("Syntax Checked OK");
    });
}

void TForm1::CommunicationsTimeout(int TimeOut, int& NewTimeout)
{
    // The new timeout stays -1 when the answer is No; any other answer keeps the old one, for
    // example 30 when the question was about 30.
    NewTimeout = -1;
    const QString text = MessageText(TimeoutQuestionText(TimeOut));
    if (prompts_.Ask(this, "Communications Time-out", text, QMessageBox::Yes | QMessageBox::No,
                     QMessageBox::Warning) != QMessageBox::No)
        NewTimeout = TimeOut;
}

std::optional<Td3Filename> TForm1::AskAddress(const QString& caption, const Td3Filename& shown,
                                              Td3LoadSaveDlg::Use use)
{
    d3LoadSaveDlg->setWindowTitle(caption);
    d3LoadSaveDlg->SetUse(use);
    d3LoadSaveDlg->AccountEdit->setText(
        FromCp1252(shown.Account.empty() ? client_->d3AccountDefault : shown.Account));
    d3LoadSaveDlg->FileEdit->setText(FromCp1252(shown.FileName));
    d3LoadSaveDlg->ItemEdit->setText(FromCp1252(shown.ItemName));
    // The dialog's OK refuses what its use needs; nothing incomplete is sent whoever answers.
    if (!prompts_.RunDialog(*d3LoadSaveDlg) || d3LoadSaveDlg->MissingField())
        return std::nullopt;
    // Each entry is trimmed of surrounding spaces before it is converted to CP1252.
    return Td3Filename{ToCp1252(d3LoadSaveDlg->AccountEdit->text().trimmed()),
                       ToCp1252(d3LoadSaveDlg->FileEdit->text().trimmed()),
                       ToCp1252(d3LoadSaveDlg->ItemEdit->text().trimmed())};
}

std::string TForm1::ChooseItem(const std::string& reply)
{
    // Created on first need and kept as a child of the form for later choices.
    if (!itemListDlg_)
        itemListDlg_ = new TItemListDlg(this);
    itemListDlg_->FillItemList(reply);
    if (!prompts_.RunDialog(*itemListDlg_))
        return {};
    return itemListDlg_->SelectedItem();
}

void TForm1::gotobtnclick()
{
    // An empty text has no line to go to.
    if (PickBasicRichEdit1->document()->isEmpty())
        return;
    QString last;
    for (;;) {
        const std::optional<QString> entry = prompts_.InputBox(this, "Goto Line", "Enter Line Number", last);
        if (!entry || entry->isEmpty())
            return;
        const GotoEntry parsed = ReadGotoEntry(entry->toStdString());
        // Only a whole-number entry is offered again on the next ask; anything else starts blank.
        last = parsed.wholeNumber ? *entry : QString();
        // A number out of range, such as 120 in a text of 100 lines, asks again; only Cancel or an
        // empty entry ends the loop.
        if (parsed.number >= 1 && parsed.number <= PickBasicRichEdit1->LineCount()) {
            PickBasicRichEdit1->setFocus();
            PickBasicRichEdit1->GotoLine(parsed.number - 1);
            UpdateStatus();
            return;
        }
    }
}

void TForm1::Format1Click()
{
    Guard([&] {
        auto ask = [this](const QString& caption, const QString& prompt,
                          QString entry) -> std::optional<int> {
            // Asks again, showing the last answer, until it parses or the user cancels.
            for (;;) {
                const std::optional<QString> answer = prompts_.InputBox(this, caption, prompt, entry);
                if (!answer)
                    return std::nullopt;
                if (const std::optional<int> value = ReadFormatEntry(answer->toStdString()))
                    return value;
                entry = *answer;
            }
        };
        const std::optional<int> margin = ask("Left margin", "How many spaces for the left margin?", "5");
        if (!margin)
            return;
        const std::optional<int> indent = ask("Indent", "How many spaces to indent?", "3");
        if (!indent)
            return;
        // Both values are set before reformatting and stay in the editor for later formats.
        PickBasicRichEdit1->setFormatSpaceBoundary(*margin);
        PickBasicRichEdit1->setFormatSpaceIndent(*indent);
        // The hourglass and freeze start only after both answers, so neither is on while the input
        // boxes are up.
        BusyScope busy(PickBasicRichEdit1, true, true);
        PickBasicRichEdit1->ReformatCode();
    });
}

void TForm1::RemoveBlanks1Click()
{
    Guard([&] {
        BusyScope busy(PickBasicRichEdit1, false, true);
        PickBasicRichEdit1->RemoveBlankLines();
    });
}

void TForm1::ToolButton19Click()
{
    Guard([&] {
        BusyScope busy(PickBasicRichEdit1, false, true);
        PickBasicRichEdit1->setShowLineNumbers(!PickBasicRichEdit1->ShowLineNumbers());
    });
    // Outside Guard, so the button matches the editor even when switching failed.
    ToolButton19->setChecked(PickBasicRichEdit1->ShowLineNumbers());
}

void TForm1::ExportasRTF1Click()
{
    Guard([&] {
        // "*.rtf" is the pattern the dialog offers, never a name: a pattern given back is asked again,
        // so nothing is written until the user names the file or cancels.
        const QString local = PickBasicRichEdit1->LocalFileName();
        // The dialog starts in the local file's folder; with no local file it starts wherever the
        // platform dialog chooses.
        const QString start = local.isEmpty() ? QString() : QFileInfo(local).path();
        QString name;
        do {
            name = prompts_.SaveFileName(this, start, "Rich text (*.rtf)");
        } while (QFileInfo(name).fileName().contains(QRegularExpression("[*?]")));
        if (!name.isEmpty())
            PickBasicRichEdit1->ExportRTF(name);
    });
}

void TForm1::PrintText(QPrinter& printer)
{
    // The job name given to the printing system.
    PickBasicRichEdit1->Print(&printer, "PickBasic Edit Job");
}

QPrinter& TForm1::Printer()
{
    // Created on the first print or page setup and kept, so the choices made in page setup carry
    // over to later prints.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

void TForm1::PrintBtnClick()
{
    Guard([&] {
        if (prompts_.RunPrintDialog(this, Printer()))
            PrintText(Printer());
    });
}

void TForm1::PageSetup1Click()
{
    Guard([&] { prompts_.RunPageSetupDialog(this, Printer()); });
}

void TForm1::RefreshBtnClick()
{
    PickBasicRichEdit1->RefreshText();
}

void TForm1::FontClick()
{
    Guard([&] {
        // The dialog starts on the editor's current font.
        const std::optional<QFont> font = prompts_.ChooseFont(this, PickBasicRichEdit1->font());
        if (!font)
            return;
        BusyScope busy(PickBasicRichEdit1, true, false);
        // Hourglass only: the new font is applied to the whole text.
        PickBasicRichEdit1->SetTextFont(*font);
    });
}

void TForm1::Copy1Click()
{
    const QString selected = PickBasicRichEdit1->SelText();
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}

void TForm1::Cut1Click()
{
    Copy1Click();
    // Cut copies first; an empty selection leaves both the clipboard and the text alone.
    if (!PickBasicRichEdit1->SelText().isEmpty())
        PickBasicRichEdit1->ReplaceSelection(QString());
}

void TForm1::Paste1Click()
{
    PickBasicRichEdit1->ReplaceSelection(QApplication::clipboard()->text());
}

void TForm1::ToolButton8Click()
{
    QStringList arguments;
    // The new window gets the same first argument as this one.
    if (firstArgument_)
        arguments << *firstArgument_;
    if (!launcher_(QCoreApplication::applicationFilePath(), arguments, programDir_))
        ShowError("Cannot start " + QCoreApplication::applicationFilePath());
}

void TForm1::PickBasicRichEdit1KeyUp()
{
    UpdateStatus();
}

void TForm1::PickBasicRichEdit1Click()
{
    UpdateStatus();
}

void TForm1::Find1Click()
{
    ReplaceDialog1->SetReplaceMode(false);
    // Find mode clears the flag and Replace mode sets it; a click on Replace or Replace All inside
    // the dialog sets it again.
    ReplaceDialog1->SetReplaceAll(false);
    ReplaceDialog1->show();
    ReplaceDialog1->raise();
    ReplaceDialog1->activateWindow();
}

void TForm1::Replace1Click()
{
    ReplaceDialog1->SetReplaceMode(true);
    ReplaceDialog1->SetReplaceAll(true);
    ReplaceDialog1->show();
    ReplaceDialog1->raise();
    ReplaceDialog1->activateWindow();
}

// Searches from the end of the selection to the end of the text and returns the match position or
// -1. Once limit has wrapped, a match the limit does not allow counts as none, so Replace All
// stops where it began. With no match, unless the search started at 0 or has already wrapped, the
// user is asked whether to go on from the beginning; yes moves the caret to 0 and searches once
// more with again set.
int TForm1::ReplaceFindinText(bool again, ReplacePassLimit* limit)
{
    const QString what = ReplaceDialog1->FindText();
    scrivel::SearchTypes types;
    types.matchCase = ReplaceDialog1->MatchCase();
    types.wholeWord = ReplaceDialog1->WholeWord();
    const int textLength = PickBasicRichEdit1->document()->characterCount();
    // Starting after the selection means a match that is already selected is not found again.
    const int from = PickBasicRichEdit1->SelStart() + PickBasicRichEdit1->SelLength();
    int position = PickBasicRichEdit1->FindText(what, from, textLength, types);
    if (limit && limit->HasWrapped()) {
        if (position >= 0 && !limit->Allows(position))
            position = -1;
        return position;
    }
    // again stops a second question after the wrap, and a search from position 0 has already
    // covered the whole text.
    if (position < 0 && !again && PickBasicRichEdit1->SelStart() != 0) {
        const QString question = FromCp1252(DisplayLineBreaks(SearchFromBeginningText(ToCp1252(what))));
        if (prompts_.Ask(this, "Search", question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Question) != QMessageBox::No) {
            PickBasicRichEdit1->SetSelection(0, 0);
            if (limit)
                limit->Wrapped();
            return ReplaceFindinText(true, limit);
        }
    }
    return position;
}

void TForm1::ReplaceDialog1Find()
{
    const int oldStart = PickBasicRichEdit1->SelStart();
    const int oldLength = PickBasicRichEdit1->SelLength();
    const int position = ReplaceFindinText(false);
    if (position >= 0) {
        PickBasicRichEdit1->setFocus();
        PickBasicRichEdit1->SetSelection(position, static_cast<int>(ReplaceDialog1->FindText().size()));
        PickBasicRichEdit1->ScrollCaretIntoView();
        UpdateStatus();
        return;
    }
    ShowMessage("Not found.");
    // The wrap question may have moved the caret to 0; the old selection comes back in that case.
    if (PickBasicRichEdit1->SelStart() != oldStart) {
        PickBasicRichEdit1->SetSelection(oldStart, oldLength);
        PickBasicRichEdit1->ScrollCaretIntoView();
    }
}

void TForm1::ReplaceDialog1Replace()
{
    const int oldStart = PickBasicRichEdit1->SelStart();
    const int oldLength = PickBasicRichEdit1->SelLength();
    const bool all = ReplaceDialog1->ReplaceAll();
    const QString what = ReplaceDialog1->FindText();
    const QString with = ReplaceDialog1->ReplaceText();
    const int findLength = static_cast<int>(what.size());
    // The limit starts at the end of the original selection and is told of each replacement's
    // position and old and new lengths as the pass goes on.
    ReplacePassLimit limit(oldStart + oldLength);
    for (;;) {
        // Only Replace All uses the limit; a single Replace searches as Find does.
        const int position = ReplaceFindinText(false, all ? &limit : nullptr);
        if (position < 0) {
            if (all)
                ShowMessage("Replace Completed.");
            if (PickBasicRichEdit1->SelStart() != oldStart) {
                PickBasicRichEdit1->SetSelection(oldStart, oldLength);
                PickBasicRichEdit1->ScrollCaretIntoView();
            }
            break;
        }
        PickBasicRichEdit1->setFocus();
        PickBasicRichEdit1->SetSelection(position, findLength);
        TTextAttributes marked;
        marked.colour = TPickBasicRichEdit::ToQColor(scrivel::clRed);
        marked.bold = true;
        marked.underline = true;
        // The match is marked red, bold and underlined while the question is up.
        PickBasicRichEdit1->MarkText(position, findLength, marked);
        PickBasicRichEdit1->ScrollCaretIntoView();
        // The selection highlight would paint over the red mark while the question is up, so the
        // caret waits after the match and the match is selected again for the answer.
        PickBasicRichEdit1->SetSelection(position + findLength, 0);
        PickBasicRichEdit1->RefreshText();
        const QMessageBox::StandardButton answer =
            prompts_.Ask(this, "Replace", "Replace this occurrence?",
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
        PickBasicRichEdit1->SetSelection(position, findLength);
        // The marks are cleared whatever the answer.
        PickBasicRichEdit1->ClearMarks();
        if (answer == QMessageBox::Cancel)
            break;
        if (answer == QMessageBox::Yes) {
            if (!PickBasicRichEdit1->ReplaceSelection(with))
                break; // read-only while line numbers are shown
            // The limit hears of a replacement only once it has succeeded.
            limit.Replaced(position, findLength, static_cast<int>(with.size()));
        }
        // Replace handles one match, answered Yes or No; Replace All goes on from after the
        // current selection.
        if (!all)
            break;
    }
    // The status is updated once, after the whole pass.
    UpdateStatus();
}
