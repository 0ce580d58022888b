// Drives the main window offscreen: every question, dialog and message is answered by TTestPrompts.
#include "scrivel/app/Scrivelform.h"
#include "d3sim/Database.h"
#include "scrivel/app/FindReplaceDialog.h"
#include "scrivel/app/FontDialog.h"
#include "scrivel/app/ScrivelPrompts.h"
#include "scrivel/app/d3FileDialogform.h"
#include "scrivel/app/d3ItemListDlg.h"
#include "scrivel/editor/PickBasicRichEdit.h"
#include "tests/support/StandInRelay.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Failure messages show texts as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << ::testing::PrintToString(bytes.toStdString());
}

namespace {

struct Told
{
    QString caption, text;
};

class TTestPrompts : public TScrivelPrompts
{
public:
    std::function<QMessageBox::StandardButton(const QString& caption, const QString& text)> onAsk =
        [](const QString&, const QString&) { return QMessageBox::Yes; };
    std::function<bool(QDialog&)> onDialog = [](QDialog&) { return false; };
    std::deque<std::optional<QString>> inputs;
    std::deque<QString> fileNames;
    std::function<bool(QPrinter&)> onPrint = [](QPrinter&) { return false; };
    std::function<bool(QPrinter&)> onPageSetup = [](QPrinter&) { return false; };
    std::optional<QFont> chosenFont;
    QString saveStart, saveFilter; // how the last save dialog was opened

    QStringList asked;
    QMessageBox::StandardButtons lastButtons; // how the last question was asked
    QMessageBox::StandardButton lastDefault = QMessageBox::NoButton;
    QStringList inputDefaults;
    std::vector<Told> told;

    QMessageBox::StandardButton Ask(QWidget*, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::Icon,
                                    QMessageBox::StandardButton defaultButton) override
    {
        asked << text;
        lastButtons = buttons;
        lastDefault = defaultButton;
        return onAsk(caption, text);
    }
    void Tell(QWidget*, const QString& caption, const QString& text, QMessageBox::Icon) override
    {
        told.push_back({caption, text});
    }
    std::optional<QString> InputBox(QWidget*, const QString& caption, const QString&,
                                    const QString& defaultText) override
    {
        inputDefaults << caption + ":" + defaultText;
        if (inputs.empty())
            return std::nullopt;
        std::optional<QString> answer = inputs.front();
        inputs.pop_front();
        return answer;
    }
    bool RunDialog(QDialog& dialog) override { return onDialog(dialog); }
    QString OpenFileName(QWidget*, const QString&) override { return NextFile(); }
    QString SaveFileName(QWidget*, const QString& start, const QString& filter) override
    {
        saveStart = start;
        saveFilter = filter;
        return NextFile();
    }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return chosenFont; }
    bool RunPrintDialog(QWidget*, QPrinter& printer) override { return onPrint(printer); }
    bool RunPageSetupDialog(QWidget*, QPrinter& printer) override { return onPageSetup(printer); }

    QString LastTold() const { return told.empty() ? QString() : told.back().text; }

private:
    QString NextFile()
    {
        if (fileNames.empty())
            return {};
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

// Fake clock and sleep for the command-file client; with a relay, every sleep lets it serve the
// command directory, so a command's round trip takes no real time.
class TestEnvironment : public ClientEnvironment
{
public:
    StandInRelay* relay = nullptr;
    std::function<void()> onSleep; // a server played by the test
    long long slept = 0;

    LocalDateTime Now() override { return {2026, 12, 12, 13, 0, 0, 0}; }
    void Sleep(int milliseconds) override
    {
        slept += milliseconds;
        if (relay)
            relay->ScanOnce();
        if (onSleep)
            onSleep();
    }
    int Random(int below) override { return 17 % below; }
};

// One main window as the program starts it with its first command-line argument (none, "path="
// and a command directory, or a local file), every question answered by TTestPrompts and the
// command-file client on the fake clock.
struct TestWindow
{
    TestWindow(const QString& programDir, const std::optional<QString>& argument)
        : form(prompts, programDir, argument, environment)
    {}

    TTestPrompts prompts;
    TestEnvironment environment;
    TForm1 form;
};

QString MadeDirectory(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

// A main window on the command directory "Conn", served by the stand-in relay and a D3 server whose
// account DM holds BP HELLO. The window goes before the relay stops.
struct RelayedWindow
{
    explicit RelayedWindow(const QString& programDir, const StandInRelayOptions& options = {})
        : commandDir(MadeDirectory(commandRoot.path() + "/Conn/")), window(programDir, "path=" + commandDir)
    {
        database.PutItem("DM", "BP", "HELLO", {"PRINT \"HELLO\"", "END"});
        relay = std::make_unique<StandInRelay>(database, commandDir.toStdString(), options);
        window.environment.relay = relay.get();
    }

    QTemporaryDir commandRoot;
    QString commandDir;
    d3sim::Database database;
    std::unique_ptr<StandInRelay> relay;
    TestWindow window;
};

QString Panel(TForm1& form, TForm1::StatusPanel panel)
{
    return form.StatusPanels[panel]->text();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Plays the connection program and the server for the command-file client: every command file is
// answered at once, a load with a transfer file of itemText, anything else with otherReply. The
// fields of every packet are kept.
struct ScriptedServer
{
    explicit ScriptedServer(QString directory, QByteArray item = "PRINT 1\r\nEND\r\n")
        : commandDir(std::move(directory)), itemText(std::move(item))
    {}

    QString commandDir;
    QByteArray itemText;
    QByteArray otherReply = "[805] 1 item(s) copied\r\n";
    std::vector<QList<QByteArray>> packets;

    void operator()()
    {
        QDir directory(commandDir);
        for (const QString& command : directory.entryList({"*.cmd"})) {
            QFile packet(directory.filePath(command));
            if (!packet.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> fields = packet.readAll().mid(1).chopped(1).split('\x03');
            packet.remove();
            packets.push_back(fields);
            const QString base = directory.filePath(command.chopped(4));
            if (fields.size() == 6 && fields[3] == "copy" && fields[5].startsWith("(BrackleEditordata ")) {
                WriteFile(directory.filePath(QString::fromLatin1(fields[5].mid(19))), itemText);
                WriteFile(base + ".resp", "[805] 1 item copied\r\n");
            } else {
                WriteFile(base + ".resp", otherReply);
            }
        }
    }
};

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Opens the main window's menu at index, as Alt and its letter do, and picks the item of the letter.
void ChooseFromMenu(TForm1& form, int index, char letter)
{
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QAction* opener = form.menuBar()->actions().at(index);
    QTest::keyClick(&form, opener->text().at(opener->text().indexOf('&') + 1).toLatin1(), Qt::AltModifier);
    QMenu* menu = opener->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QTest::keyClick(menu, letter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
}

QByteArray TenLines()
{
    QByteArray text;
    for (int i = 1; i <= 10; ++i)
        text += "X = " + QByteArray::number(i) + "\n";
    return text;
}

// Fills the D3 load/save dialog and answers OK; remembers its caption and what it was filled with.
struct AddressAnswer
{
    AddressAnswer(QString a, QString f, QString i)
        : account(std::move(a)), file(std::move(f)), item(std::move(i))
    {}

    QString account, file, item;
    QString shownCaption, shownAccount, shownFile, shownItem;
    bool ok = true;

    bool operator()(QDialog& dialog)
    {
        auto* d3 = qobject_cast<Td3LoadSaveDlg*>(&dialog);
        if (!d3)
            return false;
        shownCaption = d3->windowTitle();
        shownAccount = d3->AccountEdit->text();
        shownFile = d3->FileEdit->text();
        shownItem = d3->ItemEdit->text();
        d3->AccountEdit->setText(account);
        d3->FileEdit->setText(file);
        d3->ItemEdit->setText(item);
        return ok;
    }
};

// Presses a key in the next modal window to come up (a message box or a dialog the program's own
// prompts run), after letting look see it.
class ModalAnswer
{
public:
    explicit ModalAnswer(Qt::Key key, std::function<void(QWidget&)> look = {})
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, key, look] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            timer_.stop();
            if (look)
                look(*modal);
            QTest::keyClick(modal, key);
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

} // namespace

class ScrivelFormTest : public ::testing::Test
{
protected:
    QString ProgramDir() const { return programDir_.path() + "/"; }

    TestWindow& Start(const std::optional<QString>& argument = std::nullopt)
    {
        return *windows_.emplace_back(std::make_unique<TestWindow>(ProgramDir(), argument));
    }
    // Started on a new local file of this text.
    TestWindow& StartOn(const QString& file, const QByteArray& text)
    {
        WriteFile(file, text);
        return Start(file);
    }

private:
    QTemporaryDir programDir_;
    std::vector<std::unique_ptr<TestWindow>> windows_; // those of the running test
};

// How the program was started and what it then works on.
struct StartupCase
{
    const char* name;
    QByteArray inf;
    QString argument; // "<none>" for no argument; "@FILE" for a local file
    QString commandPath;
    QString label;
    bool loaded;
};

void PrintTo(const StartupCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartupArguments : public ::testing::TestWithParam<StartupCase>
{
};

const StartupCase startupCases[] = {
    {"NoArgument", QByteArray(), "<none>", "@PROG", "", false},
    {"PathMixedCase", QByteArray(), "PaTh=/tmp/cmds/Conn/", "/tmp/cmds/Conn/", "Conn", false},
    {"PathWithoutDelimiter", QByteArray(), "path=/tmp/cmds/Conn", "/tmp/cmds/Conn/", "Conn", false},
    // The command directory Tarnlink made for a connection named outside ASCII, and its name.
    {"PathOutsideAscii", QByteArray(), QString::fromUtf8("path=/tmp/cmds/B\xC3\xBCro \xCE\xA9/"),
     QString::fromUtf8("/tmp/cmds/B\xC3\xBCro \xCE\xA9/"), QString::fromUtf8("B\xC3\xBCro \xCE\xA9"), false},
    {"LocalFile", QByteArray(), "@FILE", "@PROG", "", true},
    {"SettingsPath", QByteArray("d3CommandPath=/srv/cmd\r\nAccountDefault=DM\r\n"), "<none>", "/srv/cmd/", "",
     false},
    {"EmptySettingsPath", QByteArray("d3CommandPath=\r\n"), "<none>", "@PROG", "", false},
    {"PathAloneIsNotTheRoot", QByteArray("d3CommandPath=/srv/cmd\r\n"), "path=", "/srv/cmd/", "", false},
};

INSTANTIATE_TEST_SUITE_P(ScrivelForm, StartupArguments, ::testing::ValuesIn(startupCases),
                         [](const ::testing::TestParamInfo<StartupCase>& row) { return row.param.name; });

TEST_P(StartupArguments, SetTheCommandDirectoryOrTheFile)
{
    const StartupCase& c = GetParam();
    const QByteArray& inf = c.inf;
    const QString& argument = c.argument;
    QString commandPath = c.commandPath;
    const QString& label = c.label;
    const bool loaded = c.loaded;

    QTemporaryDir dir;
    const QString programDir = dir.path() + "/";
    if (!inf.isEmpty())
        WriteFile(programDir + "Scrivel.inf", inf);
    const QString file = programDir + "HELLO.bp";
    WriteFile(file, "PRINT \"HI\"\r\nEND\r\n");

    std::optional<QString> first;
    if (argument == "@FILE")
        first = file;
    else if (argument != "<none>")
        first = argument;
    commandPath.replace("@PROG", programDir);

    TestWindow window(programDir, first);
    auto& [prompts, environment, form] = window;
    // The bytes of the directory as the file system names it.
    EXPECT_EQ(QByteArray::fromStdString(form.Client().d3CommandPath()), QFile::encodeName(commandPath));
    EXPECT_EQ(form.TarnlinkLabel->text(), label);
    EXPECT_EQ(form.PickBasicRichEdit1->LineCount() > 1, loaded);
    if (loaded) {
        EXPECT_EQ(form.PickBasicRichEdit1->LocalFileName(), file);
        EXPECT_EQ(form.windowTitle(), "d3 Scrivel :" + file);
    } else {
        EXPECT_EQ(form.windowTitle(), QString("d3 Scrivel"));
    }
    if (inf.contains("AccountDefault")) {
        EXPECT_EQ(QString::fromStdString(form.Client().d3AccountDefault), QString("DM"));
    }
    EXPECT_TRUE(prompts.told.empty());
}

TEST_F(ScrivelFormTest, MenusAndToolBar)
{
    auto& [prompts, environment, form] = Start(std::nullopt);
    EXPECT_EQ(form.ApplicationTitle(), QString("Scrivel"));
    QStringList menus;
    for (QAction* action : form.menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Search", "Display", "&Compile"}));

    QStringList searchItems;
    for (QAction* action : form.menuBar()->actions().at(2)->menu()->actions())
        if (!action->isSeparator())
            searchItems << action->text() + "=" + action->shortcut().toString();
    EXPECT_EQ(searchItems, (QStringList{"&Find=Ctrl+F", "&Replace=Ctrl+H", "&Goto Line=Ctrl+G"}));

    QStringList fileItems;
    for (QAction* action : form.menuBar()->actions().at(0)->menu()->actions())
        fileItems << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(fileItems,
              (QStringList{"&New", "New &Window", "-", "&Load", "&Save", "-", "d3 L&oad", "d3 S&ave", "-",
                           "&Export as RTF", "-", "&Print", "Page Set&up", "-", "E&xit"}));

    EXPECT_EQ(form.ToolButton7->toolTip(), QString("Goto Line "));
    EXPECT_EQ(form.ToolButton19->toolTip(), QString("Show Line Numbers (Read Only)"));
    EXPECT_EQ(Panel(form, TForm1::LinePanel), QString("Line: "));
    EXPECT_EQ(Panel(form, TForm1::ColumnPanel), QString("Column:"));
    EXPECT_EQ(Panel(form, TForm1::SavedPanel), QString("Saved"));
    EXPECT_EQ(Panel(form, TForm1::FilePanel), QString("File:"));
    EXPECT_EQ(form.d3LoadSaveDlg->windowTitle(), QString("D3 Load/Save"));
}

TEST_F(ScrivelFormTest, StatusTexts)
{
    const QString file = ProgramDir() + "STATUS.bp";
    auto& [prompts, environment, form] = StartOn(file, "A = 1\nB = 2\nC = 3\n");
    form.PickBasicRichEdit1->SetCaret(2, 1);
    form.UpdateStatus();
    EXPECT_EQ(Panel(form, TForm1::LinePanel),
              QString("Line: 2 of %1").arg(form.PickBasicRichEdit1->LineCount()));
    EXPECT_EQ(Panel(form, TForm1::ColumnPanel), QString("Column: 2"));
    EXPECT_EQ(Panel(form, TForm1::SavedPanel), QString("Saved."));
    EXPECT_EQ(Panel(form, TForm1::FilePanel), "File: " + file);

    QTest::keyClick(form.PickBasicRichEdit1, Qt::Key_X);
    EXPECT_EQ(Panel(form, TForm1::SavedPanel), QString("Not Saved."));
    EXPECT_EQ(Panel(form, TForm1::ColumnPanel), QString("Column: 3"));

    form.ToolButton19Click();
    EXPECT_TRUE(form.ToolButton19->isChecked());
    EXPECT_TRUE(form.PickBasicRichEdit1->isReadOnly());
    form.ToolButton19Click();
    EXPECT_FALSE(form.ToolButton19->isChecked());
}

TEST_F(ScrivelFormTest, GotoLine)
{
    const QString file = ProgramDir() + "TEN.bp";
    auto& [prompts, environment, form] = StartOn(file, TenLines());
    const int lines = form.PickBasicRichEdit1->LineCount();
    EXPECT_TRUE(lines >= 10);

    prompts.inputs = {QString::number(lines + 1), "0", "x", QString::number(lines)};
    form.gotobtnclick();
    EXPECT_EQ(form.PickBasicRichEdit1->Row(), lines - 1);
    EXPECT_EQ(form.PickBasicRichEdit1->Col(), 0);
    // The previous entry is offered again, except one that was not wholly a number.
    EXPECT_EQ(prompts.inputDefaults, (QStringList{"Goto Line:", "Goto Line:" + QString::number(lines + 1),
                                                  "Goto Line:0", "Goto Line:"}));
    EXPECT_EQ(Panel(form, TForm1::LinePanel), QString("Line: %1 of %1").arg(lines));

    prompts.inputDefaults.clear();
    prompts.inputs = {"2x"}; // not wholly a number: its leading number is used
    form.gotobtnclick();
    EXPECT_EQ(form.PickBasicRichEdit1->Row(), 1);

    prompts.inputs = {""}; // an empty answer ends
    form.gotobtnclick();
    EXPECT_EQ(form.PickBasicRichEdit1->Row(), 1);
    EXPECT_TRUE(prompts.inputs.empty());

    TForm1 empty(prompts, ProgramDir(), std::nullopt, environment);
    prompts.inputDefaults.clear();
    empty.gotobtnclick();
    EXPECT_TRUE(prompts.inputDefaults.isEmpty());
}

TEST_F(ScrivelFormTest, FormatInputs)
{
    const QString file = ProgramDir() + "FORMAT.bp";
    auto& [prompts, environment, form] = StartOn(file, "IF A THEN\nX = 1\nEND\n");

    prompts.inputs = {"16", "abc", "0", "15"};
    form.Format1Click();
    EXPECT_EQ(prompts.inputDefaults,
              (QStringList{"Left margin:5", "Left margin:16", "Left margin:abc", "Indent:3"}));
    EXPECT_EQ(form.PickBasicRichEdit1->FormatSpaceBoundary(), 0);
    EXPECT_EQ(form.PickBasicRichEdit1->FormatSpaceIndent(), 15);
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(1), QString(15, ' ') + "X = 1");

    // Cancel leaves the text alone.
    prompts.inputs = {std::nullopt};
    form.Format1Click();
    EXPECT_EQ(form.PickBasicRichEdit1->FormatSpaceIndent(), 15);
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(1), QString(15, ' ') + "X = 1");
}

TEST_F(ScrivelFormTest, FindAndReplace)
{
    const QString file = ProgramDir() + "FIND.bp";
    auto& [prompts, environment, form] = StartOn(file, "PRINT A\nprint B\nPRINTER C\n");
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;

    form.Find1Click();
    form.ReplaceDialog1->FindEdit->setText("print");
    form.ReplaceDialog1->MatchCaseBox->setChecked(true);
    editor->SetSelection(0, 0);
    form.ReplaceDialog1->FindNextBtn->click();
    EXPECT_EQ(editor->SelStart(), 8);
    EXPECT_EQ(editor->SelLength(), 5);

    // Whole word: PRINTER does not match; at the end the search offers to go round.
    form.ReplaceDialog1->MatchCaseBox->setChecked(false);
    form.ReplaceDialog1->WholeWordBox->setChecked(true);
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.ReplaceDialog1Find();
    EXPECT_EQ(prompts.asked.last(),
              QString("\"print\" not found.\nDo you want to search from the beginning?"));
    EXPECT_EQ(prompts.LastTold(), QString("Not found."));
    EXPECT_EQ(editor->SelStart(), 8);

    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Yes; };
    form.ReplaceDialog1Find();
    EXPECT_EQ(editor->SelStart(), 0);

    // Replace (one occurrence) with Yes, then No and Cancel leave the text.
    form.Replace1Click();
    form.ReplaceDialog1->ReplaceEdit->setText("CRT");
    form.ReplaceDialog1->WholeWordBox->setChecked(false);
    editor->SetSelection(0, 0);
    form.ReplaceDialog1->ReplaceBtn->click();
    EXPECT_EQ(editor->LineText(0), QString("CRT A"));
    EXPECT_EQ(prompts.asked.last(), QString("Replace this occurrence?"));
    // While the question is up the occurrence shows its red underlined mark, not a selection
    // highlight drawn over it.
    bool markShown = false;
    prompts.onAsk = [&](const QString&, const QString& text) {
        if (!text.startsWith("Replace"))
            return QMessageBox::No;
        markShown = editor->SelLength() == 0 && editor->StyleAt(1, 0).underline;
        return QMessageBox::Cancel;
    };
    form.ReplaceDialog1->ReplaceBtn->click();
    EXPECT_EQ(editor->LineText(1), QString("print B"));
    EXPECT_TRUE(markShown);
    // The highlight is taken off again.
    editor->SetSelection(editor->LineText(0).size() + 1, 5);
    EXPECT_FALSE(editor->SelAttributes().underline);
}

TEST_F(ScrivelFormTest, ReplaceAllEnds)
{
    struct Case
    {
        QByteArray text;
        QString find, with;
        int caretRow;
        QStringList expected;
        bool wholeWord = false;
    };
    const std::vector<Case> cases = {
        {"ABAB\n", "AB", "X", 0, {"XX"}},
        // A rename by whole word reaches the words at the start and the end of lines too.
        {"INPUT VALUE\nIF VALUE = 1\nVALUE = 2\nVALUES = 3\n",
         "VALUE",
         "AMOUNT",
         0,
         {"INPUT AMOUNT", "IF AMOUNT = 1", "AMOUNT = 2", "VALUES = 3"},
         true},
        {"AB AB\nAB\n", "AB", "XABX", 0, {"XABX XABX", "XABX"}},
        // Starting in the middle: the search goes round once and stops where it began.
        {"AB\nAB\nAB\n", "AB", "ABAB", 1, {"ABAB", "ABAB", "ABAB"}},
    };
    for (const Case& c : cases) {
        const QString file = ProgramDir() + "REPLACE.bp";
        WriteFile(file, c.text);
        TestWindow window(ProgramDir(), file);
        auto& [prompts, environment, form] = window;
        int questions = 0;
        prompts.onAsk = [&](const QString&, const QString&) {
            if (++questions > 50)
                return QMessageBox::Cancel; // a pass that never ends
            return QMessageBox::Yes;
        };
        form.Replace1Click();
        form.ReplaceDialog1->FindEdit->setText(c.find);
        form.ReplaceDialog1->ReplaceEdit->setText(c.with);
        form.ReplaceDialog1->WholeWordBox->setChecked(c.wholeWord);
        form.PickBasicRichEdit1->SetCaret(0, c.caretRow);
        form.ReplaceDialog1->ReplaceAllBtn->click();
        EXPECT_TRUE(questions < 50) << (c.find + "->" + c.with).toStdString();
        EXPECT_EQ(prompts.LastTold(), QString("Replace Completed."));
        for (int row = 0; row < c.expected.size(); ++row)
            EXPECT_EQ(form.PickBasicRichEdit1->LineText(row), c.expected.at(row));
        EXPECT_EQ(form.PickBasicRichEdit1->Saved(), false);
    }
}

TEST_F(ScrivelFormTest, ItemListDialog)
{
    TItemListDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QString("Dialog"));
    dialog.FillItemList("DM,BP\r\n\r\nZED\r\nALPHA\r\n\r\nbeta\r\n");
    EXPECT_EQ(dialog.windowTitle(), QString("Items for DM,BP"));
    EXPECT_EQ(dialog.ItemListBox->count(), 3);
    EXPECT_EQ(dialog.ItemListBox->item(0)->text(), QString("ALPHA"));
    EXPECT_EQ(dialog.ItemListBox->item(1)->text(), QString("beta"));
    EXPECT_EQ(dialog.SelectedItem(), std::string());
    dialog.ItemListBox->setCurrentRow(2);
    EXPECT_EQ(dialog.SelectedItem(), std::string("ZED"));

    dialog.FillItemList("no empty line\r\n");
    EXPECT_EQ(dialog.ItemListBox->count(), 0);
    EXPECT_EQ(dialog.SelectedItem(), std::string());
}

TEST_F(ScrivelFormTest, TimeoutQuestion)
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path() + "/Conn");
    QDir().mkpath(commandDir.path() + "/Conn");

    int newTimeout = 0;
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Yes; };
    form.CommunicationsTimeout(5500, newTimeout);
    EXPECT_EQ(newTimeout, 5500);
    EXPECT_EQ(prompts.asked.last(), QString("Timeout after 5 seconds.\n\n\nDo you want to wait longer?"));

    // A compile nobody answers: the question names 30 seconds; No gives up with the client's error.
    QStringList captions;
    prompts.onAsk = [&](const QString& caption, const QString&) {
        captions << caption;
        return QMessageBox::No;
    };
    form.StdCompileBtn();
    EXPECT_EQ(captions, QStringList{"Communications Time-out"});
    EXPECT_EQ(prompts.asked.last(), QString("Timeout after 30 seconds.\n\n\nDo you want to wait longer?"));
    EXPECT_EQ(prompts.LastTold(), QString("Response timed out."));
    EXPECT_TRUE(environment.slept >= 30000 && environment.slept < 31000);
}

TEST_F(ScrivelFormTest, UnsavedTextIsAskedFor)
{
    const QString first = ProgramDir() + "FIRST.bp";
    const QString second = ProgramDir() + "SECOND.bp";
    WriteFile(first, "A = 1\n");
    WriteFile(second, "B = 2\n");
    auto& [prompts, environment, form] = Start(first);
    form.show();
    QTest::keyClick(form.PickBasicRichEdit1, Qt::Key_Z);
    EXPECT_FALSE(form.PickBasicRichEdit1->Saved());

    // Loading over unsaved text asks first; Yes with a cancelled save dialog loads nothing.
    prompts.fileNames = {QString()};
    form.LoadBtnClick();
    EXPECT_EQ(prompts.asked.last(), QString("Not Saved, Save Now?"));
    EXPECT_EQ(form.PickBasicRichEdit1->LocalFileName(), first);
    EXPECT_FALSE(form.PickBasicRichEdit1->Saved());

    // Closing: Yes and a cancelled save dialog keeps the window open.
    prompts.fileNames = {QString()};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());

    // No drops the changes and closes.
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    EXPECT_TRUE(form.close());

    // Yes saves to the local file, then the load goes on.
    TForm1 other(prompts, ProgramDir(), first, environment);
    QTest::keyClicks(other.PickBasicRichEdit1, "Y");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Yes; };
    prompts.fileNames = {first, second};
    other.LoadBtnClick();
    EXPECT_EQ(other.PickBasicRichEdit1->LocalFileName(), second);
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains('Y'));
}

TEST_F(ScrivelFormTest, LineEndsAndLineCounts)
{
    struct Case
    {
        QByteArray bytes;
        QString lineCount;
    };
    QByteArray thousands;
    for (int i = 1; i <= 5000; ++i)
        thousands += "X = " + QByteArray::number(i) + "\r\n";
    const std::vector<Case> cases = {
        {thousands, "Line: 1 of 5000"},
        {"A = 1\nB = 2", "Line: 1 of 2"},
        {"A = 1\n\n", "Line: 1 of 2"},
        {"", "Line: 1 of 1"},
    };
    for (const Case& c : cases) {
        const QString file = ProgramDir() + "LINES.bp";
        auto& [prompts, environment, form] = StartOn(file, c.bytes);
        form.UpdateStatus();
        EXPECT_EQ(Panel(form, TForm1::LinePanel), c.lineCount);
        // Saved unchanged, the file keeps its bytes.
        form.PickBasicRichEdit1->setSaved(false);
        prompts.fileNames = {file};
        form.SaveBtnClick();
        EXPECT_TRUE(prompts.fileNames.empty());
        EXPECT_EQ(ReadFile(file), c.bytes);
    }
}

TEST_F(ScrivelFormTest, D3LoadIsALoad)
{
    // A CR LF file first, then an item whose transfer file has LF breaks and no break after its
    // last line.
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = StartOn(ProgramDir() + "CRLF.bp", "A = 1\r\nB = 2\r\n");
    form.Client().setD3CommandPath(commandDir.path().toStdString());
    ScriptedServer server{commandDir.path(), "PRINT 1\nEND"};
    environment.onSleep = std::ref(server);
    AddressAnswer address("", "BP", "ITEM");
    prompts.onDialog = std::ref(address);
    form.PickBasicRichEdit1->SetCaret(3, 1);
    form.d3LoadClick();
    EXPECT_TRUE(prompts.told.empty()) << prompts.LastTold().toStdString();
    EXPECT_EQ(form.PickBasicRichEdit1->Lines(), (QStringList{"PRINT 1", "END"}));
    // As after a local load: the loaded text's break, the caret after the first character, the
    // real line count.
    EXPECT_EQ(form.PickBasicRichEdit1->LineBreak(), QString("\n"));
    EXPECT_EQ(form.PickBasicRichEdit1->SelStart(), 1);
    EXPECT_EQ(form.PickBasicRichEdit1->SelLength(), 0);
    EXPECT_EQ(Panel(form, TForm1::LinePanel), QString("Line: 1 of 2"));
    EXPECT_TRUE(form.PickBasicRichEdit1->Saved());

    // Saved locally, every line of the item ends with that break, the last one too.
    const QString local = ProgramDir() + "ITEM.bp";
    prompts.fileNames = {local};
    form.SaveBtnClick();
    EXPECT_EQ(ReadFile(local), QByteArray("PRINT 1\nEND\n"));

    // A CR LF transfer file gives CR LF.
    server.itemText = "PRINT 2\r\nEND\r\n";
    form.d3LoadClick();
    EXPECT_EQ(form.PickBasicRichEdit1->LineBreak(), QString("\r\n"));
    prompts.fileNames = {local};
    form.SaveBtnClick();
    EXPECT_EQ(ReadFile(local), QByteArray("PRINT 2\r\nEND\r\n"));
}

TEST_F(ScrivelFormTest, FileMenuRunsD3AndPageSetup)
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path());
    ScriptedServer server{commandDir.path()};
    environment.onSleep = std::ref(server);
    AddressAnswer address("", "BP", "ITEM");
    prompts.onDialog = std::ref(address);

    // "d3 L&oad" is the tool bar's D3 load.
    ChooseFromMenu(form, 0, 'o');
    EXPECT_EQ(address.shownCaption, QString("Load D3 file"));
    EXPECT_TRUE(prompts.told.empty()) << prompts.LastTold().toStdString();
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("PRINT 1"));
    EXPECT_EQ(form.Client().CurrentItem, (Td3Filename{"", "BP", "ITEM"}));

    // "d3 S&ave" is the tool bar's D3 save.
    ChooseFromMenu(form, 0, 'a');
    EXPECT_EQ(address.shownCaption, QString("Save D3 file"));
    EXPECT_EQ(prompts.LastTold(), QString("Saved."));
    EXPECT_EQ(server.packets.size(), size_t(2));
    EXPECT_EQ(server.packets.back()[5], QByteArray("(BP ITEM"));

    // "Page Set&up" sets up the printer that "&Print" then prints on.
    QPrinter* setUp = nullptr;
    prompts.onPageSetup = [&](QPrinter& printer) {
        setUp = &printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    ChooseFromMenu(form, 0, 'u');
    ASSERT_TRUE(setUp);
    QPrinter* printedOn = nullptr;
    prompts.onPrint = [&](QPrinter& printer) {
        printedOn = &printer;
        return false;
    };
    ChooseFromMenu(form, 0, 'p');
    ASSERT_EQ(printedOn, setUp);
    EXPECT_EQ(printedOn->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(prompts.told.size(), size_t(1)); // "Saved." alone
}

TEST_F(ScrivelFormTest, D3DialogAsksForWhatIsMissing)
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path());
    ScriptedServer server{commandDir.path()};
    environment.onSleep = std::ref(server);
    // The user fills the dialog as given and presses OK until it closes; each time OK is refused,
    // what it asked for is noted and the next answer typed into the field that has the focus.
    QStringList fill, hints;
    prompts.onDialog = [&](QDialog& dialog) {
        auto* d3 = qobject_cast<Td3LoadSaveDlg*>(&dialog);
        if (!d3)
            return false; // the item list
        d3->setResult(QDialog::Rejected);
        d3->show();
        d3->FileEdit->setText(fill.value(0));
        d3->ItemEdit->setText(fill.value(1));
        for (int more = 2;; ++more) {
            QTest::mouseClick(d3->OKBtn, Qt::LeftButton);
            if (!d3->isVisible())
                break;
            hints << d3->HintLabel->text();
            auto* asked = qobject_cast<QLineEdit*>(d3->focusWidget());
            if (more >= fill.size() || !asked || !d3->HintLabel->isVisible())
                return false;
            QTest::keyClicks(asked, fill.at(more));
        }
        return d3->result() == QDialog::Accepted;
    };

    // A load without file and item asks for the file; nothing goes out until it is there, and then
    // the file's items are listed to choose from.
    fill = {"", " ", "BP"};
    form.d3LoadClick();
    EXPECT_EQ(hints, QStringList{"Please enter the File."});
    EXPECT_TRUE(prompts.told.empty()) << prompts.LastTold().toStdString();
    EXPECT_EQ(server.packets.size(), size_t(1));
    EXPECT_EQ(server.packets[0][3], QByteArray("list "));
    EXPECT_TRUE(server.packets[0][4].startsWith("BP with a0"));
    // A save asks for the item; the hint is gone when the dialog opens again.
    hints.clear();
    fill = {"BP", "", "NEW"};
    form.d3SaveClick();
    EXPECT_EQ(hints, QStringList{"Please enter the Item."});
    EXPECT_EQ(prompts.LastTold(), QString("Saved."));
    EXPECT_EQ(server.packets.back()[5], QByteArray("(BP NEW"));
    hints.clear();
    fill = {"", "NEW", "BP"};
    form.d3SaveClick();
    EXPECT_EQ(hints, QStringList{"Please enter the File."});
    EXPECT_EQ(server.packets.back()[5], QByteArray("(BP NEW"));
    // Cancelled while asking: nothing is sent.
    const size_t sent = server.packets.size();
    hints.clear();
    fill = {"", ""};
    form.d3SaveClick();
    EXPECT_EQ(hints, QStringList{"Please enter the File."});
    EXPECT_EQ(server.packets.size(), sent);
    // A load of an item alone looks its file up in the master dictionary: nothing empty is sent.
    hints.clear();
    fill = {"", "HELLO"};
    server.otherReply = "\r\n004 BP HELLO\r\n";
    form.d3LoadClick();
    EXPECT_TRUE(hints.isEmpty());
    EXPECT_EQ(server.packets.at(sent)[3], QByteArray("ct "));
    EXPECT_EQ(server.packets.back()[4], QByteArray("BP HELLO (o"));
    // An answer given without the dialog's OK sends nothing either.
    AddressAnswer empty("", "", "");
    prompts.onDialog = std::ref(empty);
    form.d3SaveClick();
    EXPECT_EQ(server.packets.size(), sent + 2);
}

TEST_F(ScrivelFormTest, FailedLocalLoadKeepsText)
{
    const QString file = ProgramDir() + "KEEP.bp";
    auto& [prompts, environment, form] = StartOn(file, "KEEP = 1\n");
    prompts.fileNames = {ProgramDir() + "missing/NOPE.bp"};
    form.LoadBtnClick();
    EXPECT_TRUE(prompts.LastTold().contains("NOPE.bp"));
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("KEEP = 1"));
    EXPECT_EQ(form.PickBasicRichEdit1->LocalFileName(), file);
}

TEST_F(ScrivelFormTest, D3CommandsThroughRelay)
{
    StandInRelayOptions options;
    options.link =
        StandInRelayOptions::Link::Socket; // the whole road: packets over a loopback Telnet session
    RelayedWindow relayed(ProgramDir(), options);
    d3sim::Database& database = relayed.database;
    database.PutItem("DM", "BP", "HELP", {"PRINT \"HELP\"", "END"});
    auto& [prompts, environment, form] = relayed.window;
    EXPECT_EQ(form.TarnlinkLabel->text(), QString("Conn"));

    // Load with a pattern: the item list offers the matches.
    AddressAnswer address("", "BP", "HEL*");
    QStringList listed;
    prompts.onDialog = [&](QDialog& dialog) {
        if (auto* list = qobject_cast<TItemListDlg*>(&dialog)) {
            for (int i = 0; i < list->ItemListBox->count(); ++i)
                listed << list->ItemListBox->item(i)->text();
            // A double-click on the item chooses it.
            list->setResult(QDialog::Rejected);
            list->show();
            const QRect hello =
                list->ItemListBox->visualItemRect(list->ItemListBox->item(listed.indexOf("HELLO")));
            // A user's double-click: a click, then the second press that makes it double.
            QTest::mouseClick(list->ItemListBox->viewport(), Qt::LeftButton, {}, hello.center());
            QTest::mouseDClick(list->ItemListBox->viewport(), Qt::LeftButton, {}, hello.center());
            return !list->isVisible() && list->result() == QDialog::Accepted;
        }
        return address(dialog);
    };
    form.d3LoadClick();
    EXPECT_EQ(address.shownCaption, QString("Load D3 file"));
    EXPECT_TRUE(prompts.told.empty()) << prompts.LastTold().toStdString();
    EXPECT_TRUE(listed.contains("HELLO") && listed.contains("HELP"));
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("PRINT \"HELLO\""));
    const QString workingFile = QString::fromStdString(form.Client().WorkingFile());
    EXPECT_TRUE(QFile::exists(workingFile));
    EXPECT_EQ(Panel(form, TForm1::FilePanel), "d3File: ,BP HELLO [" + workingFile + "]");
    EXPECT_EQ(form.windowTitle(), QString("d3 Scrivel :BP HELLO"));
    EXPECT_EQ(form.ApplicationTitle(), QString("Scrivel - Conn: BP HELLO"));

    // Edit and save back; the dialog offers the current item.
    form.PickBasicRichEdit1->SetCaret(0, 1);
    form.PickBasicRichEdit1->ReplaceSelection("CRT 1\n");
    address = AddressAnswer("DM", "BP", "HELLO");
    form.d3SaveClick();
    EXPECT_EQ(address.shownCaption, QString("Save D3 file"));
    EXPECT_EQ(address.shownFile, QString("BP"));
    EXPECT_EQ(address.shownItem, QString("HELLO"));
    EXPECT_EQ(prompts.LastTold(), QString("Saved."));
    EXPECT_TRUE(form.PickBasicRichEdit1->Saved());
    const auto stored = database.GetItem("DM", "BP", "HELLO");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), size_t(3)); // no empty attribute gained on the way
    EXPECT_EQ(QString::fromStdString(stored->at(1)), QString("CRT 1"));
    EXPECT_EQ(form.Client().CurrentItem, (Td3Filename{"DM", "BP", "HELLO"}));

    form.StdCompileBtn();
    EXPECT_EQ(prompts.LastTold(), QString("Compiled Ok."));
    form.FlashCompileBtn();
    EXPECT_EQ(prompts.LastTold(), QString("Flash Compiled Ok."));

    address = AddressAnswer("DM", "BP", "HELLO");
    form.Catalog1Click();
    EXPECT_EQ(address.shownCaption, QString("Catalog file"));
    EXPECT_EQ(prompts.LastTold(), QString("Cataloged ok."));
    form.Decatalog1Click();
    EXPECT_EQ(prompts.LastTold(), QString("Decataloged ok."));

    form.SyntaxCheck();
    EXPECT_EQ(prompts.LastTold(), QString("Syntax Checked OK"));
    form.PickBasicRichEdit1->SetCaret(0, 0);
    form.PickBasicRichEdit1->ReplaceSelection("PRINT \"OPEN\n");
    const size_t toldBefore = prompts.told.size();
    form.SyntaxCheck();
    EXPECT_EQ(prompts.told.size(), toldBefore + 1);
    EXPECT_TRUE(prompts.LastTold() != "Syntax Checked OK");

    // A load over unsaved text asks first; one that fails keeps the text.
    address = AddressAnswer("DM", "BP", "NOSUCH");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    EXPECT_FALSE(form.PickBasicRichEdit1->Saved());
    const QString textBefore = form.PickBasicRichEdit1->toPlainText();
    const QString fileBefore = Panel(form, TForm1::FilePanel);
    const size_t toldBeforeLoad = prompts.told.size();
    prompts.asked.clear();
    form.d3LoadClick();
    EXPECT_EQ(prompts.asked, QStringList{"Not Saved, Save Now?"});
    EXPECT_EQ(prompts.told.size(), toldBeforeLoad + 1);
    EXPECT_EQ(form.PickBasicRichEdit1->toPlainText(), textBefore);
    EXPECT_EQ(form.Client().CurrentItem, (Td3Filename{"DM", "BP", "HELLO"}));
    // ... and its transfer file, which a later save still writes to.
    EXPECT_EQ(QString::fromStdString(form.Client().WorkingFile()), workingFile);
    EXPECT_TRUE(QFile::exists(workingFile));
    form.UpdateStatus();
    EXPECT_EQ(Panel(form, TForm1::FilePanel), fileBefore);

    // A second load replaces the document and deletes the first transfer file; closing deletes the
    // current one.
    address = AddressAnswer("DM", "BP", "HELP");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.d3LoadClick();
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("PRINT \"HELP\""));
    EXPECT_FALSE(QFile::exists(workingFile));
    const QString secondWorkingFile = QString::fromStdString(form.Client().WorkingFile());
    EXPECT_TRUE(QFile::exists(secondWorkingFile));

    // A local load ends the binding to the item: status and caption name the local file, its
    // transfer file goes, and the D3 save no longer offers the item it came from.
    const QString local = ProgramDir() + "LOCAL.bp";
    WriteFile(local, "LOCAL = 1\n");
    prompts.fileNames = {local};
    form.LoadBtnClick();
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("LOCAL = 1"));
    EXPECT_EQ(form.Client().WorkingFile(), std::string());
    EXPECT_EQ(form.Client().CurrentItem, Td3Filename{});
    EXPECT_FALSE(QFile::exists(secondWorkingFile));
    EXPECT_EQ(Panel(form, TForm1::FilePanel), "File: " + local);
    EXPECT_EQ(form.windowTitle(), "d3 Scrivel :" + local);
    EXPECT_EQ(form.ApplicationTitle(), QString("Scrivel"));
    address = AddressAnswer("DM", "BP", "HELP");
    address.ok = false;
    form.d3SaveClick();
    EXPECT_EQ(address.shownFile, QString());
    EXPECT_EQ(address.shownItem, QString());
    EXPECT_EQ(database.GetItem("DM", "BP", "HELP")->at(0), std::string("PRINT \"HELP\""));
    EXPECT_TRUE(form.close());
}

TEST_F(ScrivelFormTest, RefusedD3SaveKeepsTheDocument)
{
    RelayedWindow relayed(ProgramDir());
    auto& [prompts, environment, form] = relayed.window;
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;

    // A local text whose second line holds "›" (0x9B), which the upload cannot carry.
    const QString local = ProgramDir() + "ARROWS.bp";
    WriteFile(local, "PRINT 1\nCRT \"a \x9B b\"\n");
    prompts.fileNames = {local};
    form.LoadBtnClick();
    EXPECT_EQ(editor->LineText(1), QString::fromUtf8("CRT \"a › b\""));
    AddressAnswer address("DM", "BP", "ARROWS");
    prompts.onDialog = std::ref(address);
    form.d3SaveClick();
    // The refusal names the character and its column.
    EXPECT_EQ(prompts.LastTold(),
              QString::fromUtf8("[201] Error in Data Transfer. Line 2 holds characters that "
                                "cannot be uploaded. The first is \"›\" (0x9B) in column 8."));
    EXPECT_FALSE(relayed.database.GetItem("DM", "BP", "ARROWS"));
    // The text is still the local file's: status, caption, file name, the next save dialogs.
    form.UpdateStatus();
    EXPECT_EQ(Panel(form, TForm1::FilePanel), "File: " + local);
    EXPECT_EQ(form.windowTitle(), "d3 Scrivel :" + local);
    EXPECT_EQ(form.Client().WorkingFile(), std::string());
    EXPECT_EQ(QDir(relayed.commandDir).entryList(QDir::Files), QStringList());
    prompts.fileNames = {QString()};
    form.SaveBtnClick();
    EXPECT_EQ(prompts.saveStart, local);

    // An item's text stays bound to the item when a save of it elsewhere is refused.
    address = AddressAnswer("DM", "BP", "HELLO");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; }; // unsaved text
    form.d3LoadClick();
    EXPECT_EQ(editor->LineText(0), QString("PRINT \"HELLO\""));
    const std::string workingFile = form.Client().WorkingFile();
    editor->SetCaret(0, 1);
    editor->ReplaceSelection(QString::fromUtf8("CRT \"›\"\n"));
    address = AddressAnswer("DM", "BP", "OTHER");
    form.d3SaveClick();
    EXPECT_TRUE(prompts.LastTold().contains(QString::fromUtf8("\"›\" (0x9B) in column 6")));
    EXPECT_EQ(form.Client().WorkingFile(), workingFile);
    EXPECT_EQ(form.Client().CurrentItem, (Td3Filename{"DM", "BP", "HELLO"}));
    EXPECT_EQ(form.windowTitle(), QString("d3 Scrivel :BP HELLO"));
    address = AddressAnswer("DM", "BP", "HELLO");
    address.ok = false;
    form.d3SaveClick();
    EXPECT_EQ(address.shownItem, QString("HELLO"));
}

TEST_F(ScrivelFormTest, CatalogWholeFileAsks)
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path());
    form.Client().d3AccountDefault = "DM";
    AddressAnswer address("DM", "BP", "");
    prompts.onDialog = std::ref(address);
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.Catalog1Click();
    EXPECT_EQ(address.shownAccount, QString("DM"));
    EXPECT_EQ(prompts.asked, QStringList{"Please Confirm that you want to Catalog the entire BPFile!"});
    EXPECT_EQ(prompts.lastDefault, QMessageBox::No); // Enter does not catalog the whole file
    // Nothing was sent.
    EXPECT_EQ(QDir(commandDir.path()).entryList(QDir::Files).size(), 0);
    EXPECT_TRUE(prompts.told.empty());

    // Neither file nor item: nothing happens at all.
    address = AddressAnswer("DM", "", "");
    prompts.asked.clear();
    form.Decatalog1Click();
    EXPECT_TRUE(prompts.asked.isEmpty() && prompts.told.empty());
}

// The text of a PDF as pdftotext reads it (what is printed outside the page is not read).
QString PdfText(const QString& pdf)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        return "pdftotext (poppler-utils) is needed for this test";
    QProcess reader;
    reader.start(pdftotext, {pdf, "-"});
    reader.waitForFinished(20000);
    return QString::fromUtf8(reader.readAllStandardOutput());
}

TEST_F(ScrivelFormTest, PrintsToPdf)
{
    // Lines far wider than the page: each must come out whole, wrapped inside the margins.
    auto longLine = [](int length) {
        QByteArray line = "X" + QByteArray::number(length) + " = \"";
        for (int i = 0; line.size() < length - 1; ++i)
            line += char('A' + i % 26);
        return line + "\"";
    };
    const QList<QByteArray> lines = {
        "* a comment", "PRINT \"PRINTED TEXT\"", longLine(200), longLine(400), longLine(1000), "END",
    };
    auto& [prompts, environment, form] = StartOn(ProgramDir() + "PRINTME.bp", lines.join('\n') + "\n");
    const QString pdf = ProgramDir() + "out.pdf";
    prompts.onPrint = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    for (const int points : {10, 16}) {
        prompts.chosenFont = QFont("DejaVu Sans Mono", points);
        form.FontClick();
        form.PrintBtnClick();
        EXPECT_TRUE(prompts.told.empty()) << prompts.LastTold().toStdString();
        QString printed = PdfText(pdf);
        EXPECT_TRUE(printed.contains("PRINTED TEXT") && printed.contains("a comment"))
            << printed.toStdString();
        // Wrapped lines break at blanks or anywhere; without the breaks and the page numbers at the
        // foot of each page, every character is there in order.
        printed.remove(QRegularExpression("\\n\\d+\\n\\n\\f")).remove(QRegularExpression("\\s"));
        for (const QByteArray& line : lines)
            EXPECT_TRUE(printed.contains(QString::fromLatin1(line).remove(' ')))
                << QString("%1 pt: %2").arg(points).arg(QString::fromLatin1(line.left(6))).toStdString();
    }
    // On screen the lines stay unwrapped.
    EXPECT_EQ(form.PickBasicRichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ProgramDir() + "again.pdf");
    form.PrintText(printer);
    EXPECT_EQ(printer.docName(), QString("PickBasic Edit Job"));
}

TEST_F(ScrivelFormTest, NewWindowPassesArgument)
{
    auto& [prompts, environment, form] = Start(QString("path=/tmp/with space/Conn/"));
    QString program, directory;
    QStringList arguments;
    form.SetLauncher([&](const QString& p, const QStringList& a, const QString& d) {
        program = p;
        arguments = a;
        directory = d;
        return true;
    });
    form.ToolButton8Click();
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(arguments, QStringList{"path=/tmp/with space/Conn/"});
    EXPECT_EQ(directory, ProgramDir());
}

TEST_F(ScrivelFormTest, ClipboardNewAndExport)
{
    const QString file = ProgramDir() + "CLIP.bp";
    auto& [prompts, environment, form] = StartOn(file, "PRINT A\nX = 1\n");
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;

    editor->SetSelection(0, 5);
    form.Cut1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("PRINT"));
    EXPECT_EQ(editor->LineText(0), QString(" A"));
    editor->SetSelection(editor->LineText(0).size() + 1, 0);
    form.Paste1Click();
    EXPECT_EQ(editor->LineText(1), QString("PRINTX = 1"));
    editor->SetSelection(0, 0);
    form.Copy1Click(); // nothing selected: the clipboard keeps its text
    EXPECT_EQ(QApplication::clipboard()->text(), QString("PRINT"));

    // New forgets where the text came from and keeps the text.
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.New1Click();
    EXPECT_EQ(prompts.asked, QStringList{"Not Saved, Save Now?"});
    EXPECT_EQ(editor->LocalFileName(), QString());
    EXPECT_EQ(Panel(form, TForm1::FilePanel), QString("File: "));
    EXPECT_EQ(editor->LineText(0), QString(" A"));

    // The pattern is the dialog's filter, not a name: given back, it is asked again and never written.
    const QString rtf = ProgramDir() + "CLIP.rtf";
    prompts.fileNames = {ProgramDir() + "*.rtf", rtf};
    form.ExportasRTF1Click();
    EXPECT_EQ(prompts.saveFilter, QString("Rich text (*.rtf)"));
    EXPECT_FALSE(prompts.saveStart.contains('*'));
    EXPECT_TRUE(prompts.fileNames.empty());
    EXPECT_FALSE(QFile::exists(ProgramDir() + "*.rtf"));
    QFile exported(rtf);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().startsWith("{\\rtf"));
}

TEST_F(ScrivelFormTest, FontKeepsTheColouringStyles)
{
    const QString file = ProgramDir() + "FONT.bp";
    auto& [prompts, environment, form] = StartOn(file, "PRINT X\n* note\nX = 1\n");
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;
    // The font a character is drawn in: its own format over the document's font.
    auto shown = [editor](int row, int col) {
        return editor->CharFormatAt(row, col).font().resolve(editor->document()->defaultFont());
    };

    QFont chosen("DejaVu Sans Mono", 14);
    chosen.setStyleName("Oblique"); // as a font dialog names an italic face
    chosen.setItalic(true);
    prompts.chosenFont = chosen;
    editor->SetCaret(2, 2);
    form.FontClick();
    EXPECT_EQ(editor->font().family(), QString("DejaVu Sans Mono"));
    EXPECT_EQ(editor->font().pointSize(), 14);
    EXPECT_EQ(shown(2, 0).styleName(), QString());
    EXPECT_FALSE(shown(2, 0).italic());
    EXPECT_TRUE(shown(0, 0).bold());
    EXPECT_TRUE(shown(1, 2).italic());
    // The caret stays; no selection the next key would replace.
    EXPECT_FALSE(editor->textCursor().hasSelection());
    EXPECT_EQ(editor->Row(), 2);
    EXPECT_EQ(editor->Col(), 2);

    // Text typed afterwards is coloured the same way.
    editor->SetCaret(5, 2);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "CRT Y ");
    EXPECT_EQ(editor->LineText(3), QString("CRT Y "));
    EXPECT_TRUE(shown(3, 0).bold());
    EXPECT_TRUE(!shown(3, 4).bold() && !shown(3, 4).italic());
    EXPECT_EQ(shown(3, 4).styleName(), QString());
}

TEST_F(ScrivelFormTest, FontDialogStartsOnTheFontInUse)
{
    // The editor asks for "courier new", which this system may not have, or may find in a font that
    // the font list calls proportional (Noto Sans Mono). The dialog starts on the font really shown,
    // in its upright regular style, so that OK keeps it.
    QFont editor("courier new");
    editor.setStyleHint(QFont::TypeWriter);
    editor.setPixelSize(13);
    TQtPrompts prompts;
    ModalAnswer ok(Qt::Key_Return);
    const std::optional<QFont> chosen = prompts.ChooseFont(nullptr, editor);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->family(), QFontInfo(editor).family());
    EXPECT_FALSE(chosen->italic());
    EXPECT_EQ(chosen->bold(), QFontInfo(editor).bold());
    EXPECT_EQ(chosen->pointSize(), qRound(QFontInfo(editor).pointSizeF()));
}

TEST_F(ScrivelFormTest, FontDialogListsFixedPitchFamiliesInTheirRegularStyle)
{
    ASSERT_TRUE(QFontDatabase::hasFamily("Noto Sans Mono")) << "fonts-noto-mono is needed for this test";
    TFontDialog dialog;
    dialog.SetCurrentFont(QFont("DejaVu Sans Mono", 12));
    dialog.show();
    auto listed = [&](const QString& family) {
        const QList<QListWidgetItem*> found = dialog.FamilyList->findItems(family, Qt::MatchFixedString);
        return found.isEmpty() ? nullptr : found.first();
    };
    EXPECT_TRUE(listed("DejaVu Sans Mono"));
    EXPECT_FALSE(listed("DejaVu Sans")) << "a proportional font";
    EXPECT_TRUE(listed("Noto Sans Mono")) << "fixed pitch, though the font list calls it proportional";
    EXPECT_EQ(dialog.StyleList->currentItem()->text(), QString("Book"));
    EXPECT_EQ(dialog.SizeBox->value(), 12);

    // Choosing a family picks its regular style, whatever style was chosen before and whichever the
    // family lists first (DejaVu Sans Mono lists "Oblique" first).
    struct Choice
    {
        const char* family;
        const char* regular;
    };
    for (const Choice choice : {Choice{"Noto Sans Mono", "Regular"}, Choice{"DejaVu Sans Mono", "Book"}}) {
        SCOPED_TRACE(choice.family);
        dialog.StyleList->setCurrentRow(dialog.StyleList->count() - 1);
        QListWidgetItem* item = listed(choice.family);
        ASSERT_TRUE(item);
        dialog.FamilyList->scrollToItem(item);
        QTest::mouseClick(dialog.FamilyList->viewport(), Qt::LeftButton, {},
                          dialog.FamilyList->visualItemRect(item).center());
        ASSERT_TRUE(dialog.StyleList->currentItem());
        EXPECT_EQ(dialog.StyleList->currentItem()->text(), QString(choice.regular));
        const QFont chosen = dialog.CurrentFont();
        EXPECT_EQ(chosen.family(), QString(choice.family));
        EXPECT_FALSE(chosen.italic());
        EXPECT_FALSE(chosen.bold());
        EXPECT_EQ(chosen.pointSize(), 12);
    }
}

// How dark the first count characters of a row are as the editor draws them.
long long Ink(TPickBasicRichEdit& editor, int row, int count)
{
    QTextCursor cursor(editor.document()->findBlockByNumber(row));
    const QRect first = editor.cursorRect(cursor);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, count);
    const QRect after = editor.cursorRect(cursor);
    const QImage image =
        editor.viewport()->grab(QRect(first.topLeft(), QPoint(after.left(), first.bottom()))).toImage();
    long long ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

TEST_F(ScrivelFormTest, KeywordsStayBoldInAFontWithoutABoldFace)
{
    ASSERT_TRUE(QFontDatabase::hasFamily("Noto Mono")) << "fonts-noto-mono is needed for this test";
    // "PRINT" as a keyword, then as the start of a name; Noto Mono has a regular face only.
    for (const QString family : {"DejaVu Sans Mono", "Noto Mono"}) {
        SCOPED_TRACE(family.toStdString());
        auto& [prompts, environment, form] = StartOn(ProgramDir() + "BOLD.bp", "PRINT X\nPRINTX = 1\n");
        TPickBasicRichEdit& editor = *form.PickBasicRichEdit1;
        form.show();
        prompts.chosenFont = QFont(family, 14);
        form.FontClick();
        ASSERT_EQ(QFontInfo(editor.font()).family(), family);
        editor.SetCaret(0, 2); // no caret drawn over the words
        const long long keyword = Ink(editor, 0, 5);
        const long long name = Ink(editor, 1, 5);
        EXPECT_GT(keyword, name * 115 / 100) << keyword << " against " << name;
    }
}

TEST_F(ScrivelFormTest, D3DialogStartsInFile)
{
    // Typing BP, Tab, HELLO fills File and Item, each time the dialog opens.
    Td3LoadSaveDlg dialog;
    dialog.AccountEdit->setText("DM");
    dialog.FileEdit->setText("OLD");
    dialog.ItemEdit->setText("ITEM");
    for (int opening = 1; opening <= 2; ++opening) {
        dialog.show();
        EXPECT_EQ(dialog.focusWidget(), dialog.FileEdit);
        EXPECT_EQ(dialog.FileEdit->selectedText(), QString("OLD"));
        QTest::keyClicks(dialog.FileEdit, "BP");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), dialog.ItemEdit);
        dialog.ItemEdit->setText("HELLO");
        EXPECT_EQ(dialog.FileEdit->text(), QString("BP"));
        EXPECT_EQ(dialog.AccountEdit->text(), QString("DM"));
        dialog.AccountEdit->setFocus();
        dialog.FileEdit->setText("OLD");
        dialog.hide();
    }
}

// The program's own clock and sleep, with the relay serving on a thread of its own.
TEST_F(ScrivelFormTest, RealClockRoundTrip)
{
    QTemporaryDir commandRoot;
    const QString commandDir = commandRoot.path() + "/Live/";
    EXPECT_TRUE(QDir().mkpath(commandDir));
    d3sim::Database database;
    database.PutItem("DM", "BP", "LIVE", {"PRINT 1", "END"});
    StandInRelay relay(database, commandDir.toStdString());
    relay.Start();

    TTestPrompts prompts;
    TForm1 form(prompts, ProgramDir(), "path=" + commandDir);
    AddressAnswer address("DM", "BP", "LIVE");
    prompts.onDialog = std::ref(address);
    form.d3LoadClick();
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("PRINT 1"));
    form.StdCompileBtn();
    EXPECT_EQ(prompts.LastTold(), QString("Compiled Ok."));
    relay.Stop();
}

// The unsaved-text question offers Cancel, and Cancel keeps everything as it was: the window, the
// text, where it came from. Each place that asks it.
TEST_F(ScrivelFormTest, CancelOnTheSaveQuestionKeepsEverything)
{
    struct Case
    {
        const char* action;
        std::function<void(TForm1&)> run;
    };
    const std::vector<Case> cases = {
        {"close", [](TForm1& form) { EXPECT_FALSE(form.close()); }},
        {"E&xit", [](TForm1& form) { form.Exit1Click(); }},
        {"&New", [](TForm1& form) { form.New1Click(); }},
        {"&Load", [](TForm1& form) { form.LoadBtnClick(); }},
        {"Open d3 File", [](TForm1& form) { form.d3LoadClick(); }},
    };
    const QString other = ProgramDir() + "OTHER.bp";
    WriteFile(other, "OTHER = 1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        QTemporaryDir commandDir;
        const QString file = ProgramDir() + "KEEP.bp";
        auto& [prompts, environment, form] = StartOn(file, "KEEP = 1\n");
        form.Client().setD3CommandPath(commandDir.path().toStdString());
        ScriptedServer server{commandDir.path()};
        environment.onSleep = std::ref(server);
        AddressAnswer address("DM", "BP", "ITEM");
        prompts.onDialog = std::ref(address);
        prompts.fileNames = {other};
        form.show();
        form.PickBasicRichEdit1->SetCaret(8, 0);
        QTest::keyClicks(form.PickBasicRichEdit1, "2");
        prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Cancel; };

        c.run(form);
        EXPECT_EQ(prompts.asked, QStringList{"Not Saved, Save Now?"});
        EXPECT_TRUE(prompts.lastButtons.testFlag(QMessageBox::Cancel));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("KEEP = 12"));
        EXPECT_FALSE(form.PickBasicRichEdit1->Saved());
        EXPECT_EQ(form.PickBasicRichEdit1->LocalFileName(), file);
        // Nothing further was asked for or sent.
        EXPECT_EQ(prompts.fileNames.size(), size_t(1));
        EXPECT_EQ(address.shownCaption, QString());
        EXPECT_TRUE(server.packets.empty());
        EXPECT_TRUE(prompts.told.empty()) << prompts.LastTold().toStdString();
    }
}

// With the program's real message box, Escape on the question answers Cancel.
TEST_F(ScrivelFormTest, EscapeOnTheSaveQuestionKeepsTheWindow)
{
    const QString file = ProgramDir() + "ESC.bp";
    WriteFile(file, "A = 1\n");
    TQtPrompts prompts;
    TestEnvironment environment;
    TForm1 form(prompts, ProgramDir(), file, environment);
    form.show();
    QTest::keyClicks(form.PickBasicRichEdit1, "B");
    QString question;
    ModalAnswer escape(Qt::Key_Escape, [&](QWidget& box) {
        if (auto* message = qobject_cast<QMessageBox*>(&box))
            question = message->text();
    });
    EXPECT_FALSE(form.close());
    EXPECT_EQ(question, QString("Not Saved, Save Now?"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.PickBasicRichEdit1->LineText(0), QString("AB = 1")); // typed after the first character
}

// Enter answers the button a question names as its default, Escape Cancel.
TEST_F(ScrivelFormTest, RealQuestionsTakeTheirDefaultButton)
{
    TQtPrompts prompts;
    {
        ModalAnswer enter(Qt::Key_Return);
        EXPECT_EQ(prompts.Ask(nullptr, "Warning", "Whole file?", QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Warning, QMessageBox::No),
                  QMessageBox::No);
    }
    {
        ModalAnswer enter(Qt::Key_Return);
        EXPECT_EQ(prompts.Ask(nullptr, "Confirm", "Save?", QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question),
                  QMessageBox::Yes);
    }
    {
        ModalAnswer escape(Qt::Key_Escape);
        EXPECT_EQ(prompts.Ask(nullptr, "Confirm", "Save?",
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::Question),
                  QMessageBox::Cancel);
    }
}

TEST_F(ScrivelFormTest, CtrlYRedoesAsCtrlShiftZDoes)
{
    auto& [prompts, environment, form] = StartOn(ProgramDir() + "REDO.bp", "A = 1\n");
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    editor->setFocus();
    editor->SetCaret(5, 0);
    QTest::keyClicks(editor, "2");
    ASSERT_EQ(editor->LineText(0), QString("A = 12"));
    for (const QKeyCombination redo : {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}) {
        SCOPED_TRACE(QKeySequence(redo).toString().toStdString());
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->LineText(0), QString("A = 1"));
        QTest::keyClick(editor, redo.key(), redo.keyboardModifiers());
        EXPECT_EQ(editor->LineText(0), QString("A = 12"));
        EXPECT_FALSE(editor->Saved());
    }
}
