// Drives the main window offscreen: every question, dialog and message is answered by TTestPrompts.
#include "scrivel/app/Scrivelform.h"
#include "d3sim/Database.h"
#include "scrivel/app/FindReplaceDialog.h"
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
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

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
    QStringList inputDefaults;
    std::vector<Told> told;

    QMessageBox::StandardButton Ask(QWidget*, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons, QMessageBox::Icon) override
    {
        asked << text;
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
    QVERIFY(file.open(QIODevice::WriteOnly));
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
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QAction* opener = form.menuBar()->actions().at(index);
    QTest::keyClick(&form, opener->text().at(opener->text().indexOf('&') + 1).toLatin1(), Qt::AltModifier);
    QMenu* menu = opener->menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, letter);
    QTRY_VERIFY(!menu->isVisible());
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

} // namespace

class ScrivelFormTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir programDir_;
    std::vector<std::unique_ptr<TestWindow>> windows_; // those of the running test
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

private slots:
    void cleanup() { windows_.clear(); }
    void startupArguments_data();
    void startupArguments();
    void menusAndToolBar();
    void statusTexts();
    void gotoLine();
    void formatInputs();
    void findAndReplace();
    void replaceAllEnds();
    void itemListDialog();
    void timeoutQuestion();
    void unsavedTextIsAskedFor();
    void lineEndsAndLineCounts();
    void d3LoadIsALoad();
    void fileMenuRunsD3AndPageSetup();
    void d3DialogAsksForWhatIsMissing();
    void failedLocalLoadKeepsText();
    void d3CommandsThroughRelay();
    void catalogWholeFileAsks();
    void refusedD3SaveKeepsTheDocument();
    void printsToPdf();
    void newWindowPassesArgument();
    void clipboardNewAndExport();
    void fontKeepsTheColouringStyles();
    void fontDialogStartsOnTheFontInUse();
    void d3DialogStartsInFile();
    void realClockRoundTrip();
};

void ScrivelFormTest::startupArguments_data()
{
    QTest::addColumn<QByteArray>("inf");
    QTest::addColumn<QString>("argument"); // "<none>" for no argument; "@FILE" for a local file
    QTest::addColumn<QString>("commandPath");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("no argument") << QByteArray() << "<none>"
                                 << "@PROG"
                                 << "" << false;
    QTest::newRow("path= mixed case") << QByteArray() << "PaTh=/tmp/cmds/Conn/"
                                      << "/tmp/cmds/Conn/"
                                      << "Conn" << false;
    QTest::newRow("path= without delimiter") << QByteArray() << "path=/tmp/cmds/Conn"
                                             << "/tmp/cmds/Conn/"
                                             << "Conn" << false;
    QTest::newRow("local file") << QByteArray() << "@FILE"
                                << "@PROG"
                                << "" << true;
    QTest::newRow("settings path") << QByteArray("d3CommandPath=/srv/cmd\r\nAccountDefault=DM\r\n")
                                   << "<none>"
                                   << "/srv/cmd/"
                                   << "" << false;
    QTest::newRow("empty settings path") << QByteArray("d3CommandPath=\r\n") << "<none>"
                                         << "@PROG"
                                         << "" << false;
    QTest::newRow("path= alone is not the root") << QByteArray("d3CommandPath=/srv/cmd\r\n") << "path="
                                                 << "/srv/cmd/"
                                                 << "" << false;
}

void ScrivelFormTest::startupArguments()
{
    QFETCH(QByteArray, inf);
    QFETCH(QString, argument);
    QFETCH(QString, commandPath);
    QFETCH(QString, label);
    QFETCH(bool, loaded);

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
    QCOMPARE(QString::fromStdString(form.Client().d3CommandPath()), commandPath);
    QCOMPARE(form.TarnlinkLabel->text(), label);
    QCOMPARE(form.PickBasicRichEdit1->LineCount() > 1, loaded);
    if (loaded) {
        QCOMPARE(form.PickBasicRichEdit1->LocalFileName(), file);
        QCOMPARE(form.windowTitle(), "d3 Scrivel :" + file);
    } else {
        QCOMPARE(form.windowTitle(), QString("d3 Scrivel"));
    }
    if (inf.contains("AccountDefault"))
        QCOMPARE(QString::fromStdString(form.Client().d3AccountDefault), QString("DM"));
    QVERIFY(prompts.told.empty());
}

void ScrivelFormTest::menusAndToolBar()
{
    auto& [prompts, environment, form] = Start(std::nullopt);
    QCOMPARE(form.ApplicationTitle(), QString("Scrivel"));
    QStringList menus;
    for (QAction* action : form.menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Search", "Display", "&Compile"}));

    QStringList searchItems;
    for (QAction* action : form.menuBar()->actions().at(2)->menu()->actions())
        if (!action->isSeparator())
            searchItems << action->text() + "=" + action->shortcut().toString();
    QCOMPARE(searchItems, (QStringList{"&Find=Ctrl+F", "&Replace=Ctrl+H", "&Goto Line=Ctrl+G"}));

    QStringList fileItems;
    for (QAction* action : form.menuBar()->actions().at(0)->menu()->actions())
        fileItems << (action->isSeparator() ? QString("-") : action->text());
    QCOMPARE(fileItems,
             (QStringList{"&New", "New &Window", "-", "&Load", "&Save", "-", "d3 L&oad", "d3 S&ave", "-",
                          "&Export as RTF", "-", "&Print", "Page Set&up", "-", "E&xit"}));

    QCOMPARE(form.ToolButton7->toolTip(), QString("Goto Line "));
    QCOMPARE(form.ToolButton19->toolTip(), QString("Show Line Numbers (Read Only)"));
    QCOMPARE(Panel(form, TForm1::LinePanel), QString("Line: "));
    QCOMPARE(Panel(form, TForm1::ColumnPanel), QString("Column:"));
    QCOMPARE(Panel(form, TForm1::SavedPanel), QString("Saved"));
    QCOMPARE(Panel(form, TForm1::FilePanel), QString("File:"));
    QCOMPARE(form.d3LoadSaveDlg->windowTitle(), QString("D3 Load/Save"));
}

void ScrivelFormTest::statusTexts()
{
    const QString file = ProgramDir() + "STATUS.bp";
    auto& [prompts, environment, form] = StartOn(file, "A = 1\nB = 2\nC = 3\n");
    form.PickBasicRichEdit1->SetCaret(2, 1);
    form.UpdateStatus();
    QCOMPARE(Panel(form, TForm1::LinePanel),
             QString("Line: 2 of %1").arg(form.PickBasicRichEdit1->LineCount()));
    QCOMPARE(Panel(form, TForm1::ColumnPanel), QString("Column: 2"));
    QCOMPARE(Panel(form, TForm1::SavedPanel), QString("Saved."));
    QCOMPARE(Panel(form, TForm1::FilePanel), "File: " + file);

    QTest::keyClick(form.PickBasicRichEdit1, Qt::Key_X);
    QCOMPARE(Panel(form, TForm1::SavedPanel), QString("Not Saved."));
    QCOMPARE(Panel(form, TForm1::ColumnPanel), QString("Column: 3"));

    form.ToolButton19Click();
    QVERIFY(form.ToolButton19->isChecked());
    QVERIFY(form.PickBasicRichEdit1->isReadOnly());
    form.ToolButton19Click();
    QVERIFY(!form.ToolButton19->isChecked());
}

void ScrivelFormTest::gotoLine()
{
    const QString file = ProgramDir() + "TEN.bp";
    auto& [prompts, environment, form] = StartOn(file, TenLines());
    const int lines = form.PickBasicRichEdit1->LineCount();
    QVERIFY(lines >= 10);

    prompts.inputs = {QString::number(lines + 1), "0", "x", QString::number(lines)};
    form.gotobtnclick();
    QCOMPARE(form.PickBasicRichEdit1->Row(), lines - 1);
    QCOMPARE(form.PickBasicRichEdit1->Col(), 0);
    // The previous entry is offered again, except one that was not wholly a number.
    QCOMPARE(prompts.inputDefaults, (QStringList{"Goto Line:", "Goto Line:" + QString::number(lines + 1),
                                                 "Goto Line:0", "Goto Line:"}));
    QCOMPARE(Panel(form, TForm1::LinePanel), QString("Line: %1 of %1").arg(lines));

    prompts.inputDefaults.clear();
    prompts.inputs = {"2x"}; // not wholly a number: its leading number is used
    form.gotobtnclick();
    QCOMPARE(form.PickBasicRichEdit1->Row(), 1);

    prompts.inputs = {""}; // an empty answer ends
    form.gotobtnclick();
    QCOMPARE(form.PickBasicRichEdit1->Row(), 1);
    QVERIFY(prompts.inputs.empty());

    TForm1 empty(prompts, ProgramDir(), std::nullopt, environment);
    prompts.inputDefaults.clear();
    empty.gotobtnclick();
    QVERIFY(prompts.inputDefaults.isEmpty());
}

void ScrivelFormTest::formatInputs()
{
    const QString file = ProgramDir() + "FORMAT.bp";
    auto& [prompts, environment, form] = StartOn(file, "IF A THEN\nX = 1\nEND\n");

    prompts.inputs = {"16", "abc", "0", "15"};
    form.Format1Click();
    QCOMPARE(prompts.inputDefaults,
             (QStringList{"Left margin:5", "Left margin:16", "Left margin:abc", "Indent:3"}));
    QCOMPARE(form.PickBasicRichEdit1->FormatSpaceBoundary(), 0);
    QCOMPARE(form.PickBasicRichEdit1->FormatSpaceIndent(), 15);
    QCOMPARE(form.PickBasicRichEdit1->LineText(1), QString(15, ' ') + "X = 1");

    // Cancel leaves the text alone.
    prompts.inputs = {std::nullopt};
    form.Format1Click();
    QCOMPARE(form.PickBasicRichEdit1->FormatSpaceIndent(), 15);
    QCOMPARE(form.PickBasicRichEdit1->LineText(1), QString(15, ' ') + "X = 1");
}

void ScrivelFormTest::findAndReplace()
{
    const QString file = ProgramDir() + "FIND.bp";
    auto& [prompts, environment, form] = StartOn(file, "PRINT A\nprint B\nPRINTER C\n");
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;

    form.Find1Click();
    form.ReplaceDialog1->FindEdit->setText("print");
    form.ReplaceDialog1->MatchCaseBox->setChecked(true);
    editor->SetSelection(0, 0);
    form.ReplaceDialog1->FindNextBtn->click();
    QCOMPARE(editor->SelStart(), 8);
    QCOMPARE(editor->SelLength(), 5);

    // Whole word: PRINTER does not match; at the end the search offers to go round.
    form.ReplaceDialog1->MatchCaseBox->setChecked(false);
    form.ReplaceDialog1->WholeWordBox->setChecked(true);
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.ReplaceDialog1Find();
    QCOMPARE(prompts.asked.last(),
             QString("\"print\" not found.\nDo you want to search from the beginning?"));
    QCOMPARE(prompts.LastTold(), QString("Not found."));
    QCOMPARE(editor->SelStart(), 8);

    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Yes; };
    form.ReplaceDialog1Find();
    QCOMPARE(editor->SelStart(), 0);

    // Replace (one occurrence) with Yes, then No and Cancel leave the text.
    form.Replace1Click();
    form.ReplaceDialog1->ReplaceEdit->setText("CRT");
    form.ReplaceDialog1->WholeWordBox->setChecked(false);
    editor->SetSelection(0, 0);
    form.ReplaceDialog1->ReplaceBtn->click();
    QCOMPARE(editor->LineText(0), QString("CRT A"));
    QCOMPARE(prompts.asked.last(), QString("Replace this occurrence?"));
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
    QCOMPARE(editor->LineText(1), QString("print B"));
    QVERIFY(markShown);
    // The highlight is taken off again.
    editor->SetSelection(editor->LineText(0).size() + 1, 5);
    QVERIFY(!editor->SelAttributes().underline);
}

void ScrivelFormTest::replaceAllEnds()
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
        QVERIFY2(questions < 50, qPrintable(c.find + "->" + c.with));
        QCOMPARE(prompts.LastTold(), QString("Replace Completed."));
        for (int row = 0; row < c.expected.size(); ++row)
            QCOMPARE(form.PickBasicRichEdit1->LineText(row), c.expected.at(row));
        QCOMPARE(form.PickBasicRichEdit1->Saved(), false);
    }
}

void ScrivelFormTest::itemListDialog()
{
    TItemListDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    dialog.FillItemList("DM,BP\r\n\r\nZED\r\nALPHA\r\n\r\nbeta\r\n");
    QCOMPARE(dialog.windowTitle(), QString("Items for DM,BP"));
    QCOMPARE(dialog.ItemListBox->count(), 3);
    QCOMPARE(dialog.ItemListBox->item(0)->text(), QString("ALPHA"));
    QCOMPARE(dialog.ItemListBox->item(1)->text(), QString("beta"));
    QCOMPARE(dialog.SelectedItem(), std::string());
    dialog.ItemListBox->setCurrentRow(2);
    QCOMPARE(dialog.SelectedItem(), std::string("ZED"));

    dialog.FillItemList("no empty line\r\n");
    QCOMPARE(dialog.ItemListBox->count(), 0);
    QCOMPARE(dialog.SelectedItem(), std::string());
}

void ScrivelFormTest::timeoutQuestion()
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path() + "/Conn");
    QDir().mkpath(commandDir.path() + "/Conn");

    int newTimeout = 0;
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Yes; };
    form.CommunicationsTimeout(5500, newTimeout);
    QCOMPARE(newTimeout, 5500);
    QCOMPARE(prompts.asked.last(), QString("Timeout after 5 seconds.\n\n\nDo you want to wait longer?"));

    // A compile nobody answers: the question names 30 seconds; No gives up with the client's error.
    QStringList captions;
    prompts.onAsk = [&](const QString& caption, const QString&) {
        captions << caption;
        return QMessageBox::No;
    };
    form.StdCompileBtn();
    QCOMPARE(captions, QStringList{"Communications Time-out"});
    QCOMPARE(prompts.asked.last(), QString("Timeout after 30 seconds.\n\n\nDo you want to wait longer?"));
    QCOMPARE(prompts.LastTold(), QString("Response timed out."));
    QVERIFY(environment.slept >= 30000 && environment.slept < 31000);
}

void ScrivelFormTest::unsavedTextIsAskedFor()
{
    const QString first = ProgramDir() + "FIRST.bp";
    const QString second = ProgramDir() + "SECOND.bp";
    WriteFile(first, "A = 1\n");
    WriteFile(second, "B = 2\n");
    auto& [prompts, environment, form] = Start(first);
    form.show();
    QTest::keyClick(form.PickBasicRichEdit1, Qt::Key_Z);
    QVERIFY(!form.PickBasicRichEdit1->Saved());

    // Loading over unsaved text asks first; Yes with a cancelled save dialog loads nothing.
    prompts.fileNames = {QString()};
    form.LoadBtnClick();
    QCOMPARE(prompts.asked.last(), QString("Not Saved, Save Now?"));
    QCOMPARE(form.PickBasicRichEdit1->LocalFileName(), first);
    QVERIFY(!form.PickBasicRichEdit1->Saved());

    // Closing: Yes and a cancelled save dialog keeps the window open.
    prompts.fileNames = {QString()};
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());

    // No drops the changes and closes.
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    QVERIFY(form.close());

    // Yes saves to the local file, then the load goes on.
    TForm1 other(prompts, ProgramDir(), first, environment);
    QTest::keyClicks(other.PickBasicRichEdit1, "Y");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::Yes; };
    prompts.fileNames = {first, second};
    other.LoadBtnClick();
    QCOMPARE(other.PickBasicRichEdit1->LocalFileName(), second);
    QFile saved(first);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains('Y'));
}

void ScrivelFormTest::lineEndsAndLineCounts()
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
        QCOMPARE(Panel(form, TForm1::LinePanel), c.lineCount);
        // Saved unchanged, the file keeps its bytes.
        form.PickBasicRichEdit1->setSaved(false);
        prompts.fileNames = {file};
        form.SaveBtnClick();
        QVERIFY(prompts.fileNames.empty());
        QCOMPARE(ReadFile(file), c.bytes);
    }
}

void ScrivelFormTest::d3LoadIsALoad()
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
    QVERIFY2(prompts.told.empty(), qPrintable(prompts.LastTold()));
    QCOMPARE(form.PickBasicRichEdit1->Lines(), (QStringList{"PRINT 1", "END"}));
    // As after a local load: the loaded text's break, the caret after the first character, the
    // real line count.
    QCOMPARE(form.PickBasicRichEdit1->LineBreak(), QString("\n"));
    QCOMPARE(form.PickBasicRichEdit1->SelStart(), 1);
    QCOMPARE(form.PickBasicRichEdit1->SelLength(), 0);
    QCOMPARE(Panel(form, TForm1::LinePanel), QString("Line: 1 of 2"));
    QVERIFY(form.PickBasicRichEdit1->Saved());

    // Saved locally, every line of the item ends with that break, the last one too.
    const QString local = ProgramDir() + "ITEM.bp";
    prompts.fileNames = {local};
    form.SaveBtnClick();
    QCOMPARE(ReadFile(local), QByteArray("PRINT 1\nEND\n"));

    // A CR LF transfer file gives CR LF.
    server.itemText = "PRINT 2\r\nEND\r\n";
    form.d3LoadClick();
    QCOMPARE(form.PickBasicRichEdit1->LineBreak(), QString("\r\n"));
    prompts.fileNames = {local};
    form.SaveBtnClick();
    QCOMPARE(ReadFile(local), QByteArray("PRINT 2\r\nEND\r\n"));
}

void ScrivelFormTest::fileMenuRunsD3AndPageSetup()
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path());
    ScriptedServer server{commandDir.path()};
    environment.onSleep = std::ref(server);
    AddressAnswer address("", "BP", "ITEM");
    prompts.onDialog = std::ref(address);

    // "d3 L&oad" is the tool bar's D3 load.
    ChooseFromMenu(form, 0, 'o');
    QCOMPARE(address.shownCaption, QString("Load D3 file"));
    QVERIFY2(prompts.told.empty(), qPrintable(prompts.LastTold()));
    QCOMPARE(form.PickBasicRichEdit1->LineText(0), QString("PRINT 1"));
    QCOMPARE(form.Client().CurrentItem, (Td3Filename{"", "BP", "ITEM"}));

    // "d3 S&ave" is the tool bar's D3 save.
    ChooseFromMenu(form, 0, 'a');
    QCOMPARE(address.shownCaption, QString("Save D3 file"));
    QCOMPARE(prompts.LastTold(), QString("Saved."));
    QCOMPARE(server.packets.size(), size_t(2));
    QCOMPARE(server.packets.back()[5], QByteArray("(BP ITEM"));

    // "Page Set&up" sets up the printer that "&Print" then prints on.
    QPrinter* setUp = nullptr;
    prompts.onPageSetup = [&](QPrinter& printer) {
        setUp = &printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    ChooseFromMenu(form, 0, 'u');
    QVERIFY(setUp);
    QPrinter* printedOn = nullptr;
    prompts.onPrint = [&](QPrinter& printer) {
        printedOn = &printer;
        return false;
    };
    ChooseFromMenu(form, 0, 'p');
    QCOMPARE(printedOn, setUp);
    QCOMPARE(printedOn->pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(prompts.told.size(), size_t(1)); // "Saved." alone
}

void ScrivelFormTest::d3DialogAsksForWhatIsMissing()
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
    QCOMPARE(hints, QStringList{"Please enter the File."});
    QVERIFY2(prompts.told.empty(), qPrintable(prompts.LastTold()));
    QCOMPARE(server.packets.size(), size_t(1));
    QCOMPARE(server.packets[0][3], QByteArray("list "));
    QVERIFY(server.packets[0][4].startsWith("BP with a0"));
    // A save asks for the item; the hint is gone when the dialog opens again.
    hints.clear();
    fill = {"BP", "", "NEW"};
    form.d3SaveClick();
    QCOMPARE(hints, QStringList{"Please enter the Item."});
    QCOMPARE(prompts.LastTold(), QString("Saved."));
    QCOMPARE(server.packets.back()[5], QByteArray("(BP NEW"));
    hints.clear();
    fill = {"", "NEW", "BP"};
    form.d3SaveClick();
    QCOMPARE(hints, QStringList{"Please enter the File."});
    QCOMPARE(server.packets.back()[5], QByteArray("(BP NEW"));
    // Cancelled while asking: nothing is sent.
    const size_t sent = server.packets.size();
    hints.clear();
    fill = {"", ""};
    form.d3SaveClick();
    QCOMPARE(hints, QStringList{"Please enter the File."});
    QCOMPARE(server.packets.size(), sent);
    // A load of an item alone looks its file up in the master dictionary: nothing empty is sent.
    hints.clear();
    fill = {"", "HELLO"};
    server.otherReply = "\r\n004 BP HELLO\r\n";
    form.d3LoadClick();
    QVERIFY(hints.isEmpty());
    QCOMPARE(server.packets.at(sent)[3], QByteArray("ct "));
    QCOMPARE(server.packets.back()[4], QByteArray("BP HELLO (o"));
    // An answer given without the dialog's OK sends nothing either.
    AddressAnswer empty("", "", "");
    prompts.onDialog = std::ref(empty);
    form.d3SaveClick();
    QCOMPARE(server.packets.size(), sent + 2);
}

void ScrivelFormTest::failedLocalLoadKeepsText()
{
    const QString file = ProgramDir() + "KEEP.bp";
    auto& [prompts, environment, form] = StartOn(file, "KEEP = 1\n");
    prompts.fileNames = {ProgramDir() + "missing/NOPE.bp"};
    form.LoadBtnClick();
    QVERIFY(prompts.LastTold().contains("NOPE.bp"));
    QCOMPARE(form.PickBasicRichEdit1->LineText(0), QString("KEEP = 1"));
    QCOMPARE(form.PickBasicRichEdit1->LocalFileName(), file);
}

void ScrivelFormTest::d3CommandsThroughRelay()
{
    StandInRelayOptions options;
    options.link =
        StandInRelayOptions::Link::Socket; // the whole road: packets over a loopback Telnet session
    RelayedWindow relayed(ProgramDir(), options);
    d3sim::Database& database = relayed.database;
    database.PutItem("DM", "BP", "HELP", {"PRINT \"HELP\"", "END"});
    auto& [prompts, environment, form] = relayed.window;
    QCOMPARE(form.TarnlinkLabel->text(), QString("Conn"));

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
    QCOMPARE(address.shownCaption, QString("Load D3 file"));
    QVERIFY2(prompts.told.empty(), qPrintable(prompts.LastTold()));
    QVERIFY(listed.contains("HELLO") && listed.contains("HELP"));
    QCOMPARE(form.PickBasicRichEdit1->LineText(0), QString("PRINT \"HELLO\""));
    const QString workingFile = QString::fromStdString(form.Client().WorkingFile());
    QVERIFY(QFile::exists(workingFile));
    QCOMPARE(Panel(form, TForm1::FilePanel), "d3File: ,BP HELLO [" + workingFile + "]");
    QCOMPARE(form.windowTitle(), QString("d3 Scrivel :BP HELLO"));
    QCOMPARE(form.ApplicationTitle(), QString("Scrivel - Conn: BP HELLO"));

    // Edit and save back; the dialog offers the current item.
    form.PickBasicRichEdit1->SetCaret(0, 1);
    form.PickBasicRichEdit1->ReplaceSelection("CRT 1\n");
    address = AddressAnswer("DM", "BP", "HELLO");
    form.d3SaveClick();
    QCOMPARE(address.shownCaption, QString("Save D3 file"));
    QCOMPARE(address.shownFile, QString("BP"));
    QCOMPARE(address.shownItem, QString("HELLO"));
    QCOMPARE(prompts.LastTold(), QString("Saved."));
    QVERIFY(form.PickBasicRichEdit1->Saved());
    const auto stored = database.GetItem("DM", "BP", "HELLO");
    QVERIFY(stored);
    QCOMPARE(stored->size(), size_t(3)); // no empty attribute gained on the way
    QCOMPARE(QString::fromStdString(stored->at(1)), QString("CRT 1"));
    QCOMPARE(form.Client().CurrentItem, (Td3Filename{"DM", "BP", "HELLO"}));

    form.StdCompileBtn();
    QCOMPARE(prompts.LastTold(), QString("Compiled Ok."));
    form.FlashCompileBtn();
    QCOMPARE(prompts.LastTold(), QString("Flash Compiled Ok."));

    address = AddressAnswer("DM", "BP", "HELLO");
    form.Catalog1Click();
    QCOMPARE(address.shownCaption, QString("Catalog file"));
    QCOMPARE(prompts.LastTold(), QString("Cataloged ok."));
    form.Decatalog1Click();
    QCOMPARE(prompts.LastTold(), QString("Decataloged ok."));

    form.SyntaxCheck();
    QCOMPARE(prompts.LastTold(), QString("Syntax Checked OK"));
    form.PickBasicRichEdit1->SetCaret(0, 0);
    form.PickBasicRichEdit1->ReplaceSelection("PRINT \"OPEN\n");
    const size_t toldBefore = prompts.told.size();
    form.SyntaxCheck();
    QCOMPARE(prompts.told.size(), toldBefore + 1);
    QVERIFY(prompts.LastTold() != "Syntax Checked OK");

    // A load over unsaved text asks first; one that fails keeps the text.
    address = AddressAnswer("DM", "BP", "NOSUCH");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    QVERIFY(!form.PickBasicRichEdit1->Saved());
    const QString textBefore = form.PickBasicRichEdit1->toPlainText();
    const QString fileBefore = Panel(form, TForm1::FilePanel);
    const size_t toldBeforeLoad = prompts.told.size();
    prompts.asked.clear();
    form.d3LoadClick();
    QCOMPARE(prompts.asked, QStringList{"Not Saved, Save Now?"});
    QCOMPARE(prompts.told.size(), toldBeforeLoad + 1);
    QCOMPARE(form.PickBasicRichEdit1->toPlainText(), textBefore);
    QCOMPARE(form.Client().CurrentItem, (Td3Filename{"DM", "BP", "HELLO"}));
    // ... and its transfer file, which a later save still writes to.
    QCOMPARE(QString::fromStdString(form.Client().WorkingFile()), workingFile);
    QVERIFY(QFile::exists(workingFile));
    form.UpdateStatus();
    QCOMPARE(Panel(form, TForm1::FilePanel), fileBefore);

    // A second load replaces the document and deletes the first transfer file; closing deletes the
    // current one.
    address = AddressAnswer("DM", "BP", "HELP");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.d3LoadClick();
    QCOMPARE(form.PickBasicRichEdit1->LineText(0), QString("PRINT \"HELP\""));
    QVERIFY(!QFile::exists(workingFile));
    const QString secondWorkingFile = QString::fromStdString(form.Client().WorkingFile());
    QVERIFY(QFile::exists(secondWorkingFile));

    // A local load ends the binding to the item: status and caption name the local file, its
    // transfer file goes, and the D3 save no longer offers the item it came from.
    const QString local = ProgramDir() + "LOCAL.bp";
    WriteFile(local, "LOCAL = 1\n");
    prompts.fileNames = {local};
    form.LoadBtnClick();
    QCOMPARE(form.PickBasicRichEdit1->LineText(0), QString("LOCAL = 1"));
    QCOMPARE(form.Client().WorkingFile(), std::string());
    QCOMPARE(form.Client().CurrentItem, Td3Filename{});
    QVERIFY(!QFile::exists(secondWorkingFile));
    QCOMPARE(Panel(form, TForm1::FilePanel), "File: " + local);
    QCOMPARE(form.windowTitle(), "d3 Scrivel :" + local);
    QCOMPARE(form.ApplicationTitle(), QString("Scrivel"));
    address = AddressAnswer("DM", "BP", "HELP");
    address.ok = false;
    form.d3SaveClick();
    QCOMPARE(address.shownFile, QString());
    QCOMPARE(address.shownItem, QString());
    QCOMPARE(database.GetItem("DM", "BP", "HELP")->at(0), std::string("PRINT \"HELP\""));
    QVERIFY(form.close());
}

void ScrivelFormTest::refusedD3SaveKeepsTheDocument()
{
    RelayedWindow relayed(ProgramDir());
    auto& [prompts, environment, form] = relayed.window;
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;

    // A local text whose second line holds "›" (0x9B), which the upload cannot carry.
    const QString local = ProgramDir() + "ARROWS.bp";
    WriteFile(local, "PRINT 1\nCRT \"a \x9B b\"\n");
    prompts.fileNames = {local};
    form.LoadBtnClick();
    QCOMPARE(editor->LineText(1), QString::fromUtf8("CRT \"a › b\""));
    AddressAnswer address("DM", "BP", "ARROWS");
    prompts.onDialog = std::ref(address);
    form.d3SaveClick();
    // The refusal names the character and its column.
    QCOMPARE(prompts.LastTold(),
             QString::fromUtf8("[201] Error in Data Transfer. Line 2 holds characters that "
                               "cannot be uploaded. The first is \"›\" (0x9B) in column 8."));
    QVERIFY(!relayed.database.GetItem("DM", "BP", "ARROWS"));
    // The text is still the local file's: status, caption, file name, the next save dialogs.
    form.UpdateStatus();
    QCOMPARE(Panel(form, TForm1::FilePanel), "File: " + local);
    QCOMPARE(form.windowTitle(), "d3 Scrivel :" + local);
    QCOMPARE(form.Client().WorkingFile(), std::string());
    QCOMPARE(QDir(relayed.commandDir).entryList(QDir::Files), QStringList());
    prompts.fileNames = {QString()};
    form.SaveBtnClick();
    QCOMPARE(prompts.saveStart, local);

    // An item's text stays bound to the item when a save of it elsewhere is refused.
    address = AddressAnswer("DM", "BP", "HELLO");
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; }; // unsaved text
    form.d3LoadClick();
    QCOMPARE(editor->LineText(0), QString("PRINT \"HELLO\""));
    const std::string workingFile = form.Client().WorkingFile();
    editor->SetCaret(0, 1);
    editor->ReplaceSelection(QString::fromUtf8("CRT \"›\"\n"));
    address = AddressAnswer("DM", "BP", "OTHER");
    form.d3SaveClick();
    QVERIFY(prompts.LastTold().contains(QString::fromUtf8("\"›\" (0x9B) in column 6")));
    QCOMPARE(form.Client().WorkingFile(), workingFile);
    QCOMPARE(form.Client().CurrentItem, (Td3Filename{"DM", "BP", "HELLO"}));
    QCOMPARE(form.windowTitle(), QString("d3 Scrivel :BP HELLO"));
    address = AddressAnswer("DM", "BP", "HELLO");
    address.ok = false;
    form.d3SaveClick();
    QCOMPARE(address.shownItem, QString("HELLO"));
}

void ScrivelFormTest::catalogWholeFileAsks()
{
    QTemporaryDir commandDir;
    auto& [prompts, environment, form] = Start("path=" + commandDir.path());
    form.Client().d3AccountDefault = "DM";
    AddressAnswer address("DM", "BP", "");
    prompts.onDialog = std::ref(address);
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.Catalog1Click();
    QCOMPARE(address.shownAccount, QString("DM"));
    QCOMPARE(prompts.asked, QStringList{"Please Confirm that you want to Catalog the entire BPFile!"});
    // Nothing was sent.
    QCOMPARE(QDir(commandDir.path()).entryList(QDir::Files).size(), 0);
    QVERIFY(prompts.told.empty());

    // Neither file nor item: nothing happens at all.
    address = AddressAnswer("DM", "", "");
    prompts.asked.clear();
    form.Decatalog1Click();
    QVERIFY(prompts.asked.isEmpty() && prompts.told.empty());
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

void ScrivelFormTest::printsToPdf()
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
        QVERIFY2(prompts.told.empty(), qPrintable(prompts.LastTold()));
        QString printed = PdfText(pdf);
        QVERIFY2(printed.contains("PRINTED TEXT") && printed.contains("a comment"), qPrintable(printed));
        // Wrapped lines break at blanks or anywhere; without the breaks and the page numbers at the
        // foot of each page, every character is there in order.
        printed.remove(QRegularExpression("\\n\\d+\\n\\n\\f")).remove(QRegularExpression("\\s"));
        for (const QByteArray& line : lines)
            QVERIFY2(printed.contains(QString::fromLatin1(line).remove(' ')),
                     qPrintable(QString("%1 pt: %2").arg(points).arg(QString::fromLatin1(line.left(6)))));
    }
    // On screen the lines stay unwrapped.
    QCOMPARE(form.PickBasicRichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ProgramDir() + "again.pdf");
    form.PrintText(printer);
    QCOMPARE(printer.docName(), QString("PickBasic Edit Job"));
}

void ScrivelFormTest::newWindowPassesArgument()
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
    QCOMPARE(program, QCoreApplication::applicationFilePath());
    QCOMPARE(arguments, QStringList{"path=/tmp/with space/Conn/"});
    QCOMPARE(directory, ProgramDir());
}

void ScrivelFormTest::clipboardNewAndExport()
{
    const QString file = ProgramDir() + "CLIP.bp";
    auto& [prompts, environment, form] = StartOn(file, "PRINT A\nX = 1\n");
    TPickBasicRichEdit* editor = form.PickBasicRichEdit1;

    editor->SetSelection(0, 5);
    form.Cut1Click();
    QCOMPARE(QApplication::clipboard()->text(), QString("PRINT"));
    QCOMPARE(editor->LineText(0), QString(" A"));
    editor->SetSelection(editor->LineText(0).size() + 1, 0);
    form.Paste1Click();
    QCOMPARE(editor->LineText(1), QString("PRINTX = 1"));
    editor->SetSelection(0, 0);
    form.Copy1Click(); // nothing selected: the clipboard keeps its text
    QCOMPARE(QApplication::clipboard()->text(), QString("PRINT"));

    // New forgets where the text came from and keeps the text.
    prompts.onAsk = [](const QString&, const QString&) { return QMessageBox::No; };
    form.New1Click();
    QCOMPARE(prompts.asked, QStringList{"Not Saved, Save Now?"});
    QCOMPARE(editor->LocalFileName(), QString());
    QCOMPARE(Panel(form, TForm1::FilePanel), QString("File: "));
    QCOMPARE(editor->LineText(0), QString(" A"));

    // The pattern is the dialog's filter, not a name: given back, it is asked again and never written.
    const QString rtf = ProgramDir() + "CLIP.rtf";
    prompts.fileNames = {ProgramDir() + "*.rtf", rtf};
    form.ExportasRTF1Click();
    QCOMPARE(prompts.saveFilter, QString("Rich text (*.rtf)"));
    QVERIFY(!prompts.saveStart.contains('*'));
    QVERIFY(prompts.fileNames.empty());
    QVERIFY(!QFile::exists(ProgramDir() + "*.rtf"));
    QFile exported(rtf);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QVERIFY(exported.readAll().startsWith("{\\rtf"));
}

void ScrivelFormTest::fontKeepsTheColouringStyles()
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
    QCOMPARE(editor->font().family(), QString("DejaVu Sans Mono"));
    QCOMPARE(editor->font().pointSize(), 14);
    QCOMPARE(shown(2, 0).styleName(), QString());
    QVERIFY(!shown(2, 0).italic());
    QVERIFY(shown(0, 0).bold());
    QVERIFY(shown(1, 2).italic());
    // The caret stays; no selection the next key would replace.
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->Row(), 2);
    QCOMPARE(editor->Col(), 2);

    // Text typed afterwards is coloured the same way.
    editor->SetCaret(5, 2);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "CRT Y ");
    QCOMPARE(editor->LineText(3), QString("CRT Y "));
    QVERIFY(shown(3, 0).bold());
    QVERIFY(!shown(3, 4).bold() && !shown(3, 4).italic());
    QCOMPARE(shown(3, 4).styleName(), QString());
}

void ScrivelFormTest::fontDialogStartsOnTheFontInUse()
{
    // The editor asks for "courier new", which this system may not have; the dialog must start on
    // the font really shown, in its upright style, not on whatever style it happens to list first.
    QFont editor("courier new");
    editor.setStyleHint(QFont::TypeWriter);
    editor.setPixelSize(13);
    QFontDialog dialog;
    dialog.setOptions(QFontDialog::MonospacedFonts);
    dialog.setCurrentFont(FontDialogPreset(editor));
    QCOMPARE(dialog.currentFont().family(), QFontInfo(editor).family());
    QVERIFY(!dialog.currentFont().italic());
    QCOMPARE(dialog.currentFont().bold(), QFontInfo(editor).bold());
}

void ScrivelFormTest::d3DialogStartsInFile()
{
    // Typing BP, Tab, HELLO fills File and Item, each time the dialog opens.
    Td3LoadSaveDlg dialog;
    dialog.AccountEdit->setText("DM");
    dialog.FileEdit->setText("OLD");
    dialog.ItemEdit->setText("ITEM");
    for (int opening = 1; opening <= 2; ++opening) {
        dialog.show();
        QCOMPARE(dialog.focusWidget(), dialog.FileEdit);
        QCOMPARE(dialog.FileEdit->selectedText(), QString("OLD"));
        QTest::keyClicks(dialog.FileEdit, "BP");
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.ItemEdit);
        dialog.ItemEdit->setText("HELLO");
        QCOMPARE(dialog.FileEdit->text(), QString("BP"));
        QCOMPARE(dialog.AccountEdit->text(), QString("DM"));
        dialog.AccountEdit->setFocus();
        dialog.FileEdit->setText("OLD");
        dialog.hide();
    }
}

// The program's own clock and sleep, with the relay serving on a thread of its own.
void ScrivelFormTest::realClockRoundTrip()
{
    QTemporaryDir commandRoot;
    const QString commandDir = commandRoot.path() + "/Live/";
    QVERIFY(QDir().mkpath(commandDir));
    d3sim::Database database;
    database.PutItem("DM", "BP", "LIVE", {"PRINT 1", "END"});
    StandInRelay relay(database, commandDir.toStdString());
    relay.Start();

    TTestPrompts prompts;
    TForm1 form(prompts, ProgramDir(), "path=" + commandDir);
    AddressAnswer address("DM", "BP", "LIVE");
    prompts.onDialog = std::ref(address);
    form.d3LoadClick();
    QCOMPARE(form.PickBasicRichEdit1->LineText(0), QString("PRINT 1"));
    form.StdCompileBtn();
    QCOMPARE(prompts.LastTold(), QString("Compiled Ok."));
    relay.Stop();
}

QTEST_MAIN(ScrivelFormTest)
#include "ScrivelFormTest.moc"
