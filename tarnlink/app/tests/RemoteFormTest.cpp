// Drives the main window offscreen; every question and dialog is answered by TTestPrompts.
#include "protocol/RelayProtocol.h"
#include "tarnlink/app/ActionsForm.h"
#include "tarnlink/app/KeyMapperPanel.h"
#include "tarnlink/app/QuorlDecoderForm.h"
#include "tarnlink/app/TarnPrompts.h"
#include "tarnlink/app/d3Tarnlink.h"
#include "tests/support/ComboPick.h"
#include "tests/support/GridSight.h"
#include "tests/support/TempDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class TTestPrompts : public TTarnPrompts
{
public:
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;
    std::optional<QFont> font;
    QFont fontPreset; // what the font dialog was asked to start on
    QStringList asked, told;
    // Each prompt runs a modal dialog for a moment, as the real ones do: it takes the keyboard and
    // blocks the window while it is open.
    bool modal = false;

    QMessageBox::StandardButton Ask(QWidget* parent, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override
    {
        RunDialog(parent);
        asked << text;
        if (answers.empty())
            return QMessageBox::Cancel;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Tell(QWidget* parent, const QString& text, QMessageBox::Icon) override
    {
        RunDialog(parent);
        told << text;
    }
    QString SaveFileName(QWidget* parent, const QString&, const QString&) override
    {
        RunDialog(parent);
        return Next();
    }
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override
    {
        RunDialog(parent);
        fontPreset = initial;
        return font;
    }

private:
    void RunDialog(QWidget* parent) const
    {
        if (!modal)
            return;
        QDialog dialog(parent);
        QTimer::singleShot(0, &dialog, [&dialog] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            dialog.reject();
        });
        dialog.exec();
    }
    QString Next()
    {
        if (fileNames.empty())
            return {};
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

// A loopback peer that takes one connection and keeps what it receives.
class Peer
{
public:
    Peer() { server.listen(QHostAddress::LocalHost); }
    int Port() const { return server.serverPort(); }
    QTcpSocket* Accepted()
    {
        if (!socket && QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000))
            socket = server.nextPendingConnection();
        return socket;
    }
    QByteArray Received()
    {
        if (socket) {
            QTest::qWait(50);
            received += socket->readAll();
        }
        return received;
    }

    QTcpServer server;
    QTcpSocket* socket = nullptr;
    QByteArray received;
};

class RemoteForm : public ::testing::Test
{
protected:
    RemoteForm()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir.Path()));
        QSettings("Brindle Works", "Tarnlink").clear();
    }
    std::unique_ptr<Td3RemoteForm> Open() { return std::make_unique<Td3RemoteForm>(prompts, dir.Path()); }
    void WriteProfile(const std::string& name, const std::string& text)
    {
        WriteWhole(dir.Path() + name + ".d3c", text);
    }
    // A compile request of the editor waiting in a connection's command directory.
    void WriteCommandFile(const std::string& connection, const std::string& name)
    {
        std::filesystem::create_directories(dir.Path() + connection);
        WriteWhole(dir.Path() + connection + "/" + name + ".cmd", "\x9FScrivel\x03"
                                                                  "11\x03" +
                                                                      name +
                                                                      "\x03"
                                                                      "compile\x03"
                                                                      "BP A\x03\x9B");
    }
    static QSettings Store() { return QSettings("Brindle Works", "Tarnlink"); }
    // The user picks a profile in the connection box.
    static void Choose(Td3RemoteForm& form, const QString& name)
    {
        form.ConnectToCombo->setCurrentText(name);
        form.ConnectToComboChange();
    }
    // The user presses Go: the peer takes the connection and the window knows it is connected.
    static void GoAndWaitForConnection(Td3RemoteForm& form, Peer& peer)
    {
        form.Button1->click();
        ASSERT_NE(peer.Accepted(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Session().Connected(); }, 5000));
    }
    // The terminal's screen as text, rows joined by "\n", trailing blanks dropped.
    static QString Screen(Td3RemoteForm& form)
    {
        QApplication::processEvents();
        const TIpTerminalBuffer& buffer = form.IpTerminal1->CurrentEmulator().Buffer();
        QString text;
        for (int32_t row = 1; row <= buffer.RowCount(); ++row) {
            const auto* chars = reinterpret_cast<const char*>(buffer.GetLineCharPtr(row));
            text += QString::fromLatin1(chars, buffer.ColCount()).trimmed() + "\n";
        }
        return text;
    }
    static QPoint Cell(Td3RemoteForm& form, int col, int row)
    {
        return QPoint((col - 1) * form.IpTerminal1->CellWidth() + 2,
                      (row - 1) * form.IpTerminal1->CellHeight() + 2);
    }
    static void Drag(Td3RemoteForm& form, QPoint from, QPoint to)
    {
        QWidget* viewport = form.IpTerminal1->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    // A stand-in editor in programDir that notes the argument of each start in started and its
    // process id in pidFile, and runs until it is ended; its sleep holds none of the test's output
    // open and ends with it.
    static void WriteStandInEditor(const std::string& programDir, const std::string& started,
                                   const std::string& pidFile)
    {
        WriteWhole(programDir + "Scrivel",
                   "#!/bin/sh\necho \"$1\" >> '" + started + "'\necho $$ > '" + pidFile +
                       "'\n"
                       "trap 'kill $!; exit' TERM\nsleep 30 </dev/null >/dev/null 2>&1 &\nwait\n");
        std::filesystem::permissions(programDir + "Scrivel", std::filesystem::perms::owner_all);
    }
    // "&Go", the command program's first reply (which starts the editor when asked), "&Stop".
    static void SessionUpToTheFirstReply(Td3RemoteForm& form, Peer& peer)
    {
        form.Button1->click(); // "&Go"
        peer.socket = nullptr;
        ASSERT_NE(peer.Accepted(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Session().Connected(); }, 5000));
        peer.socket->write("\x9F"
                           "x\x03y\x9B");
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Session().CommandProgramRunning(); }, 5000));
        QTest::qWait(300);
        form.Button1->click(); // "&Stop"
    }
    // The process id the stand-in editor wrote last; 0 before it has written one whole.
    static pid_t StandInEditorPid(const std::string& pidFile)
    {
        const std::string text = ReadWhole(pidFile);
        return text.empty() || text.back() != '\n' ? pid_t(0) : pid_t(std::stoi(text));
    }

    TempDirectory dir;
    TempDirectory settingsDir;
    TTestPrompts prompts;
};

TEST_F(RemoteForm, StartsWithoutProfilesOrSettings)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "D3 Tarnlink");
    EXPECT_EQ(form->ConnectToCombo->count(), 0);
    EXPECT_EQ(form->CurrentConnection(), nullptr);
    EXPECT_TRUE(form->ShrinkOnSvcConnect1->isChecked());
    EXPECT_TRUE(form->LaunchEditoronConnect1->isChecked());
    EXPECT_EQ(form->IpTerminal1->font().family(), "Courier New");
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Open1->isEnabled()); // it has no command
    EXPECT_TRUE(form->Open1->isVisible());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->VTTab);
    EXPECT_TRUE(prompts.told.isEmpty());
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    EXPECT_EQ(form->Shape1->BrushColor(), form->ConnectionsPage()->Panel1->palette().color(QPalette::Window));
}

TEST_F(RemoteForm, TheFirstProfileBecomesTheCurrentConnection)
{
    WriteProfile("Prod", "HOST=prod\r\nKEYMAP_EX-F2=x\r\n");
    WriteProfile("a%3Ab", "HOST=ab\r\n");
    auto form = Open();
    EXPECT_EQ(ComboItems(*form->ConnectToCombo), (QStringList{"Prod", "a:b"}));
    ASSERT_NE(form->CurrentConnection(), nullptr);
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "prod");
    form->ConnectToCombo->setCurrentIndex(1);
    form->ConnectToComboChange();
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "ab");
}

TEST_F(RemoteForm, ProfilesThatCannotBeReadDoNotStopTheStart)
{
    namespace fs = std::filesystem;
    fs::create_directory(dir.Path() + "a-directory.d3c");
    ASSERT_EQ(::mkfifo((dir.Path() + "b-fifo.d3c").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.Path() + "ActionForm.d3c").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.Path() + "c-zero.d3c");
    WriteProfile("d-huge", "HOST=h\r\n");
    fs::resize_file(dir.Path() + "d-huge.d3c", kMaxProfileBytes + 1);
    WriteProfile("e-good", "HOST=good\r\n");
    WriteProfile("f-swapped", "HOST=f\r\n");
    auto form = Open();
    TAutoLoginActionForm actions(dir.Path());
    EXPECT_TRUE(actions.Profile().Lines().empty());
    QStringList names = ComboItems(*form->ConnectToCombo);
    names.sort();
    EXPECT_EQ(names, (QStringList{"e-good", "f-swapped"}));
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("|").toStdString();
    // A profile that turns unreadable after it was listed shows its error when chosen.
    fs::remove(dir.Path() + "f-swapped.d3c");
    ASSERT_EQ(::mkfifo((dir.Path() + "f-swapped.d3c").c_str(), 0600), 0);
    form->ConnectToCombo->setCurrentIndex(form->ConnectToCombo->findText("f-swapped"));
    form->ConnectToComboChange();
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told[0].contains("not a regular file")) << prompts.told[0].toStdString();
    ASSERT_NE(form->CurrentConnection(), nullptr);
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "");
}

TEST_F(RemoteForm, SettingsSaveAndLoadBack)
{
    {
        auto form = Open();
        form->ShrinkOnSvcConnect1->trigger(); // unchecks and saves
        QFont font("DejaVu Sans Mono");
        font.setPointSize(13);
        font.setItalic(true);
        form->IpTerminal1->setFont(font);
        form->resize(700, 600);
        form->close();
    }
    EXPECT_EQ(Store().value("FontStyle").toString(), "italic,");
    EXPECT_EQ(Store().value("ShrinkOnSVCConnect").toInt(), 0);
    auto form = Open();
    EXPECT_FALSE(form->ShrinkOnSvcConnect1->isChecked());
    EXPECT_TRUE(form->LaunchEditoronConnect1->isChecked());
    EXPECT_EQ(form->IpTerminal1->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(form->IpTerminal1->font().pointSize(), 13);
    EXPECT_TRUE(form->IpTerminal1->font().italic());
    EXPECT_FALSE(form->IpTerminal1->font().bold());
    EXPECT_EQ(form->size(), QSize(700, 600));
}

TEST_F(RemoteForm, ClosingWhileShrunkKeepsTheFullHeight)
{
    auto form = Open();
    form->show();
    const int full = form->height();
    EXPECT_EQ(form->SavedHeight(), full);
    form->ShrinkToTerminal();
    EXPECT_LT(form->height(), full);
    EXPECT_TRUE(form->PageControl1->isHidden());
    form->close();
    EXPECT_EQ(Store().value("AppHeight").toInt(), full);
    form->FullSize1Click();
    EXPECT_EQ(form->height(), full);
    EXPECT_FALSE(form->IsShrunk());
}

TEST_F(RemoteForm, ASettingOfTheWrongKindIsReportedAndTheWindowStillOpens)
{
    {
        QSettings store = Store();
        store.setValue("FontName", "DejaVu Sans Mono");
        store.setValue("FontSize", "large");
        store.setValue("AppWidth", 900);
    }
    auto form = Open();
    EXPECT_EQ(prompts.told, QStringList{"Invalid data type for 'FontSize'"});
    EXPECT_EQ(form->IpTerminal1->font().family(), "DejaVu Sans Mono");
    EXPECT_NE(form->width(), 900);
}

TEST_F(RemoteForm, StoredSizesAreKeptWithinTheScreen)
{
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    const std::pair<int, int> stored[] = {{2000000000, 2000000000}, {-5, 0}};
    for (const auto& [width, height] : stored) {
        {
            QSettings store = Store();
            store.setValue("AppWidth", width);
            store.setValue("AppHeight", height);
        }
        auto form = Open();
        EXPECT_LE(form->width(), available.width()) << width;
        EXPECT_LE(form->height(), available.height()) << height;
        EXPECT_GT(form->width(), 0);
        EXPECT_GT(form->height(), 0);
    }
}

TEST_F(RemoteForm, GoConnectsAndCloseSavesThenEndsTheSession)
{
    Peer peer;
    WriteProfile("P",
                 "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\nONCONNECT=hello<13>\r\n");
    auto form = Open();
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, peer));
    EXPECT_EQ(form->Button1->text(), "&Stop");
    EXPECT_EQ(form->StatusPanels[2]->text(), "Connected.");
    EXPECT_FALSE(form->ConnectToCombo->isEnabled());
    EXPECT_TRUE(peer.Received().endsWith("hello\r"));
    // Received text reaches the screen and, while "Capture Text" is on, the capture file.
    prompts.fileNames = {QString::fromStdString(dir.Path() + "session.txt")};
    form->CaptureText1->trigger();
    peer.socket->write("TCL:");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Screen(*form).contains("TCL:"); }, 5000));
    EXPECT_EQ(ReadWhole(dir.Path() + "session.txt"), "TCL:");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return peer.socket->state() != QAbstractSocket::ConnectedState; }, 5000));
    EXPECT_EQ(form->CurrentConnection(), nullptr);
    EXPECT_TRUE(Store().contains("AppWidth"));
}

TEST_F(RemoteForm, AFailedCaptureWriteIsToldOnceAndSwitchesCaptureOff)
{
    Peer peer;
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\n");
    auto form = Open();
    form->Button1->click();
    ASSERT_NE(peer.Accepted(), nullptr);
    prompts.fileNames = {QString::fromStdString(dir.Path() + "session.txt")};
    form->CaptureText1->trigger();
    ASSERT_TRUE(form->CaptureText1->isChecked());
    // A file size limit stands in for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    peer.socket->write("TCL:more");
    const bool shown = QTest::qWaitFor([&] { return Screen(*form).contains("TCL:more"); }, 5000);
    peer.socket->write(" and more");
    const bool again = QTest::qWaitFor([&] { return Screen(*form).contains("and more"); }, 5000);
    QTest::qWait(50);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(shown && again) << "the session goes on";
    ASSERT_EQ(prompts.told.size(), 1) << prompts.told.join("|").toStdString();
    EXPECT_TRUE(prompts.told[0].startsWith("File Capture Error :")) << prompts.told[0].toStdString();
    EXPECT_FALSE(form->CaptureText1->isChecked());
    EXPECT_FALSE(form->CaptureActive());
    EXPECT_EQ(ReadWhole(dir.Path() + "session.txt"), "TCL:");
}

TEST_F(RemoteForm, AFailedConnectIsReported)
{
    quint16 closedPort = 0;
    {
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        closedPort = gone.serverPort();
    }
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(closedPort) + "\r\n");
    auto form = Open();
    form->Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.told.isEmpty(); }, 5000));
    EXPECT_EQ(form->Button1->text(), "&Go");
}

// An answer the relay cannot write is told, rather than left to the editor's time-out: in the status
// line at once, and in one error box once the block is handled, however many failed in it.
TEST_F(RemoteForm, AnAnswerTheRelayCannotWriteIsToldInTheStatusLineAndOneBox)
{
    WriteProfile("P", "HOST=127.0.0.1\r\n");
    auto form = Open();
    const std::string frame = relay::BuildFramedReply({"6.1", std::string(300, 'r'), {"done"}});
    form->Session().HandleBlock(frame + frame);
    EXPECT_EQ(form->StatusPanels[1]->text(), "Answer not written.");
    EXPECT_TRUE(prompts.told.isEmpty()) << "no box inside the data handler";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.told.isEmpty(); }, 5000));
    QTest::qWait(20);
    ASSERT_EQ(prompts.told.size(), 1) << prompts.told.join("|").toStdString();
    EXPECT_TRUE(prompts.told[0].contains("could not be written")) << prompts.told[0].toStdString();
}

TEST_F(RemoteForm, CaptureTextChoosesAFileAndAsksBeforeOverwriting)
{
    auto form = Open();
    const QString path = QString::fromStdString(dir.Path() + "cap.txt");
    // Cancelled file dialog: off, unchecked, and the next click asks again.
    form->CaptureText1->trigger();
    EXPECT_FALSE(form->CaptureActive());
    EXPECT_FALSE(form->CaptureText1->isChecked());
    prompts.fileNames = {path};
    form->CaptureText1->trigger();
    EXPECT_TRUE(form->CaptureText1->isChecked());
    form->CaptureFile().Write("first");
    form->CaptureText1->trigger();
    EXPECT_FALSE(form->CaptureFile().IsOpen());
    // Existing file, No: appended, and told so.
    prompts.fileNames = {path};
    prompts.answers = {QMessageBox::No};
    form->CaptureText1->trigger();
    form->CaptureFile().Write(" second");
    EXPECT_EQ(ReadWhole(dir.Path() + "cap.txt"), "first second");
    EXPECT_EQ(prompts.asked, QStringList{"Do you want to overwrite the existing file?"});
    EXPECT_EQ(prompts.told.last(), "Data will be appended to \r\n" + path);
    form->CaptureText1->trigger();
    // Existing file, Cancel: off.
    prompts.fileNames = {path};
    prompts.answers = {QMessageBox::Cancel};
    form->CaptureText1->trigger();
    EXPECT_FALSE(form->CaptureText1->isChecked());
    // Yes: truncated.
    prompts.fileNames = {path};
    prompts.answers = {QMessageBox::Yes};
    form->CaptureText1->trigger();
    form->CaptureFile().Write("third");
    EXPECT_EQ(ReadWhole(dir.Path() + "cap.txt"), "third");
    form->CaptureText1->trigger();
    // A file that cannot be made: the error, and capture off.
    prompts.fileNames = {QString::fromStdString(dir.Path() + "no/dir/cap.txt")};
    form->CaptureText1->trigger();
    EXPECT_TRUE(prompts.told.last().startsWith("File Capture Error :")) << prompts.told.last().toStdString();
    EXPECT_FALSE(form->CaptureText1->isChecked());
    EXPECT_FALSE(form->CaptureFile().IsOpen());
}

TEST_F(RemoteForm, CopyTakesTheTextWithoutTheScreensBlanksOrALastLineEnd)
{
    auto form = Open();
    form->show();
    form->IpTerminal1->setEnabled(true);
    form->IpTerminal1->WriteString("login: user\r\nTCL ready\r\n:LIST BP\r\n");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Screen(*form).startsWith("login: user\nTCL ready\n:LIST BP\n"); }, 5000))
        << Screen(*form).toStdString();
    // Pasted back, a copied word must not run as a command: no blanks to column 80, no line end.
    Drag(*form, Cell(*form, 8, 1), Cell(*form, 11, 1));
    form->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "user");
    EXPECT_FALSE(form->IpTerminal1->HasSelection());

    Drag(*form, Cell(*form, 1, 1), Cell(*form, 6, 3));
    form->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "login: user\r\nTCL ready\r\n:LIST");
}

TEST_F(RemoteForm, AddToActionsAndTheQuorlDecoder)
{
    WriteProfile("P", "HOST=h\r\nQUORL=2;secret\r\n");
    auto form = Open();
    TAutoLoginActionForm actions(dir.Path());
    form->SetActionForm(&actions);
    form->show();
    form->IpTerminal1->setEnabled(true); // as while connected
    form->IpTerminal1->WriteString("Login:");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Screen(*form).startsWith("Login:"); }, 5000));
    Drag(*form, Cell(*form, 1, 1), Cell(*form, 6, 1));
    form->AddtoActions1->trigger();
    EXPECT_EQ(actions.Profile().GetActionsText(), "Login:=\r\n");
    EXPECT_FALSE(form->IpTerminal1->HasSelection());

    form->New1->trigger();
    form->SendQuorlResponse1->trigger();
    ASSERT_NE(form->QuorlDecoder(), nullptr);
    EXPECT_EQ(form->QuorlDecoder()->PhraseEdit->text(), "secret");
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    form->QuorlDecoder()->close();
}

TEST_F(RemoteForm, PasteAndTypedKeysGoOutOnlyWhileConnected)
{
    Peer peer;
    WriteProfile("P",
                 "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\nKEYMAP_EX-F2=#$027OQ\r\n");
    auto form = Open();
    QApplication::clipboard()->setText("LIST BP");
    form->Paste1Click(); // not connected: nothing
    form->show();
    QTest::keyClick(form->IpTerminal1, Qt::Key_F2);
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, peer));
    form->Paste1Click();
    QTest::keyClick(form->IpTerminal1, Qt::Key_F2);
    QTest::keyClicks(form->IpTerminal1, "ok");
    EXPECT_EQ(peer.Received(), "LIST BP\x1bOQok");
}

TEST_F(RemoteForm, KeysAndHostQueriesReachTheHostOnceEach)
{
    Peer peer, mapped;
    WriteProfile("P",
                 "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\nKEYMAP_EX-Shift+Up=up!\r\n");
    WriteProfile("Q", "HOST=127.0.0.1\r\nPORT=" + std::to_string(mapped.Port()) + "\r\nKEYMAP_EX-Up=up!\r\n");
    auto form = Open();
    form->show();
    Choose(*form, "P");
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, peer));
    int seen = 0;
    auto next = [&](size_t expected) { // what the host got since the last look, once that much came
        (void)QTest::qWaitFor(
            [&] { return peer.Received().size() >= seen + static_cast<qsizetype>(expected); }, 5000);
        QByteArray all = peer.Received();
        QByteArray fresh = all.mid(seen);
        seen = static_cast<int>(all.size());
        return fresh.toStdString();
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers, std::string_view expected) {
        QTest::keyClick(form->IpTerminal1, k, modifiers);
        return next(expected.size());
    };
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* normal;
        const char* application; // after ESC [ ? 1 h and ESC =
    } keys[] = {
        {"Up", Qt::Key_Up, {}, "\033[A", "\033OA"},
        {"Down", Qt::Key_Down, {}, "\033[B", "\033OB"},
        {"keypad Home", Qt::Key_Home, Qt::KeypadModifier, "7", "\033Ow"},
        {"Home", Qt::Key_Home, {}, "", ""}, // the VT100 has no such key
        {"F1", Qt::Key_F1, {}, "\033OP", "\033OP"},
        {"PF1", Qt::Key_NumLock, {}, "\033OP", "\033OP"},
        {"mapped Shift+Up", Qt::Key_Up, Qt::ShiftModifier, "up!", "up!"},
        {"Backspace", Qt::Key_Backspace, {}, "\b", "\b"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(key(k.key, k.modifiers, k.normal), k.normal) << k.name;
    peer.socket->write("\033[?1h\033=");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->IpVT100EmulatorEx1->CursorKeysApp() && form->IpVT100EmulatorEx1->KeypadApp(); },
        5000));
    for (const auto& k : keys)
        EXPECT_EQ(key(k.key, k.modifiers, k.application), k.application) << k.name << ", application mode";

    // The host's questions are answered at once.
    const struct
    {
        const char* asked;
        const char* answer;
    } queries[] = {
        {"\033[5;10H\033[6n", "\033[5;10R"},
        {"\033[5n", "\033[0n"},
        {"\033[c", "\033[?1;0c"},
        {"\033Z", "\033[?1;0c"},
        {"\033[x", "\033[2;1;1;120;120;1;0x"},
        {"\033[1x", "\033[3;1;1;120;120;1;0x"},
        {"\005", "Tarnlink"},
        {"\033[?2l\033Z\033<", "\033/Z"}, // VT52's identify
    };
    for (const auto& query : queries) {
        peer.socket->write(query.asked);
        EXPECT_EQ(next(std::string_view(query.answer).size()), query.answer) << query.asked;
    }
    EXPECT_EQ(form->Button1->text(), "&Stop");

    // A profile that maps Up itself: Up sends the mapping alone, whatever the cursor-key mode.
    form->Button1->click(); // "&Stop"
    Choose(*form, "Q");
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, mapped));
    QTest::keyClick(form->IpTerminal1, Qt::Key_Up);
    mapped.socket->write("\033[?1h");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->IpVT100EmulatorEx1->CursorKeysApp(); }, 5000));
    QTest::keyClick(form->IpTerminal1, Qt::Key_Up);
    EXPECT_EQ(mapped.Received(), "up!up!");
}

TEST_F(RemoteForm, TypingGoesToTheHostAfterGoAndWheneverTheTerminalIsShownAgain)
{
    Peer peer;
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\n");
    auto form = Open();
    form->LaunchEditoronConnect1->trigger(); // no editor here
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto type = [&](const char* text) { // at whatever has the keyboard, as a user types
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_NE(peer.Accepted(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Session().Connected(); }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), form->IpTerminal1);
    type("ls");
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Received() == "ls\r\n"; }, 5000))
        << peer.Received().toStdString();
    EXPECT_TRUE(form->Session().Connected());
    EXPECT_EQ(form->Button1->text(), "&Stop");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Received() == "ls\r\n "; }, 5000))
        << peer.Received().toStdString();

    // Back from the Connections tab, and back from the strip the first reply shrank the window to.
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    form->PageControl1->setCurrentWidget(form->VTTab);
    EXPECT_EQ(QApplication::focusWidget(), form->IpTerminal1);
    peer.socket->write("\x9F"
                       "x\x03y\x9B");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsShrunk(); }, 5000));
    form->FullSize1->trigger();
    ASSERT_FALSE(form->IsShrunk());
    EXPECT_EQ(QApplication::focusWidget(), form->IpTerminal1);
    type("pwd");
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Received() == "ls\r\n pwd\r\n"; }, 5000))
        << peer.Received().toStdString();
    EXPECT_TRUE(form->Session().Connected());
}

TEST_F(RemoteForm, RightClickShowsTheMenuOnlyWithSomethingToDo)
{
    auto form = Open();
    form->show();
    QApplication::clipboard()->clear();
    form->IpTerminal1MouseUp(Qt::RightButton, QPoint(10, 10));
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    EXPECT_FALSE(form->Copy1->isEnabled());
    QApplication::clipboard()->setText("x");
    form->IpTerminal1MouseUp(Qt::LeftButton, QPoint(10, 10));
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    form->IpTerminal1MouseUp(Qt::RightButton, QPoint(10, 10));
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    EXPECT_TRUE(form->Paste1->isEnabled());
    EXPECT_FALSE(form->AddtoActions1->isEnabled());
    form->PopupMenu1->hide();
}

TEST_F(RemoteForm, ALargerFontWidensTheWindowAndASmallerOneLeavesIt)
{
    auto form = Open();
    form->show();
    form->resize(400, 300);
    QFont big("DejaVu Sans Mono");
    big.setPixelSize(20);
    prompts.font = big;
    form->Font1Click();
    const QSize grown = form->size();
    EXPECT_GT(grown.width(), 80 * 10);
    EXPECT_GT(grown.height(), 25 * 20);
    QFont small = big;
    small.setPixelSize(8);
    prompts.font = small;
    form->Font1Click();
    EXPECT_EQ(form->size(), grown);
    EXPECT_EQ(Store().value("FontName").toString(), "DejaVu Sans Mono");
    prompts.font.reset();
    form->Font1Click(); // cancelled: nothing
    EXPECT_EQ(form->IpTerminal1->font().pixelSize(), 8);
}

// What the fixed-pitch font dialog really starts on when preset with font.
static QFont FontDialogStart(const QFont& font)
{
    QFontDialog dialog(font);
    dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    return dialog.currentFont();
}

TEST_F(RemoteForm, TheFontDialogStartsOnTheTerminalsFamilyUpright)
{
    auto form = Open();
    const QString terminalFamily = QFontInfo(form->IpTerminal1->font()).family();
    form->Font1Click(); // cancelled
    QFont start = FontDialogStart(prompts.fontPreset);
    EXPECT_EQ(start.family(), terminalFamily);
    EXPECT_FALSE(QFontInfo(start).italic()) << start.styleName().toStdString();

    // Once a fixed-pitch font is chosen, the dialog comes back to it.
    QFont chosen("DejaVu Sans Mono");
    chosen.setPixelSize(14);
    prompts.font = chosen;
    form->Font1Click();
    prompts.font.reset();
    form->Font1Click();
    start = FontDialogStart(prompts.fontPreset);
    EXPECT_EQ(start.family(), QFontInfo(chosen).family());
    EXPECT_FALSE(QFontInfo(start).italic()) << start.styleName().toStdString();
    EXPECT_EQ(prompts.fontPreset.pixelSize(), 14);
}

TEST_F(RemoteForm, TheConnectionBoxFollowsTheProfilesOfTheConnectionsTab)
{
    auto form = Open();
    EXPECT_EQ(form->ConnectionsPage(), nullptr); // made when first shown
    form->New1->trigger();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->ConnectionsTab);
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("Demo");
    page.HostEdit->setText("127.0.0.1");
    page.PortEdit->setText("2323");
    page.Save->click();
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("|").toStdString();
    EXPECT_EQ(ComboItems(*form->ConnectToCombo), QStringList{"Demo"});
    EXPECT_EQ(ComboItems(*page.TitleEdit), QStringList{"Demo"});

    // Another name, then back: the connection box shows, and Go would open, the profile just shown.
    page.TitleEdit->setEditText("Other");
    page.TitleEdit->setEditText("Demo");
    EXPECT_EQ(form->ConnectToCombo->currentText(), "Demo");
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "127.0.0.1");

    page.PortEdit->setText("99999");
    page.Save->click();
    EXPECT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told.first().contains("1 to 65535"));

    page.Button8->click();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Demo.d3c"));
    EXPECT_EQ(form->ConnectToCombo->count(), 0);
    EXPECT_EQ(form->CurrentConnection(), nullptr); // Go opens nothing the box does not show
    EXPECT_EQ(page.HostEdit->text(), "127.0.0.1");
}

TEST_F(RemoteForm, TheTabOpenedAfterAConnectionShowsTheProfileConnectedTo)
{
    Peer peer;
    WriteProfile("A", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\nLogin:=a<13>\r\n");
    WriteProfile("B", "HOST=b.example\r\n");
    auto form = Open();
    form->show();
    Choose(*form, "A");
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, peer));
    form->Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Session().Connected(); }, 5000));
    Choose(*form, "B");
    // The tab, opened only now, shows the profile of the connection; the box keeps the later choice.
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    QApplication::processEvents();
    TConnectionsPage& page = *form->ConnectionsPage();
    EXPECT_EQ(page.TitleEdit->currentText(), "A");
    EXPECT_EQ(page.HostEdit->text(), "127.0.0.1");
    EXPECT_EQ(page.StringGrid1->item(1, 0)->text(), "Login:");
    EXPECT_FALSE(page.ActionPanel->isHidden());
    EXPECT_EQ(form->ConnectToCombo->currentText(), "B");
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "b.example");
}

TEST_F(RemoteForm, TheActionColumnsFillTheGridWhenShownAndWhenItGrows)
{
    auto form = Open();
    form->resize(600, 544);
    form->show();
    QApplication::processEvents();
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    form->PageControl1->setCurrentWidget(form->VTTab);
    QApplication::processEvents();
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("Demo"); // the actions show while their tab is hidden
    const QTableWidget& grid = *page.StringGrid1;
    const auto fills = [&grid] {
        return grid.isVisible() && ColumnsFillGrid(grid) && CutTexts(grid).isEmpty();
    };
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    QApplication::processEvents();
    EXPECT_TRUE(fills()) << grid.viewport()->width() << " " << grid.columnWidth(0);
    // The window grows while the tab is hidden, then the tab comes back.
    form->PageControl1->setCurrentWidget(form->VTTab);
    form->resize(900, 544);
    QApplication::processEvents();
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    QApplication::processEvents();
    EXPECT_TRUE(fills()) << grid.viewport()->width() << " " << grid.columnWidth(0);
}

TEST_F(RemoteForm, ShowingTheKeysKeepsTheWindowsHeight)
{
    auto form = Open();
    form->resize(600, 544);
    form->show();
    form->New1->trigger();
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("Demo");
    QApplication::processEvents();
    const int height = form->height();
    page.KeyButton->click();
    QApplication::processEvents();
    EXPECT_FALSE(page.KeyPanel->isHidden());
    EXPECT_EQ(form->height(), height);
    EXPECT_LE(form->minimumSizeHint().height(), height);
    page.KeyButton->click();
    QApplication::processEvents();
    EXPECT_EQ(form->height(), height);
    EXPECT_LE(form->minimumSizeHint().height(), height);
}

TEST_F(RemoteForm, TheKeyMapTravelsWithTheProfileAndToANewName)
{
    WriteProfile("P", "HOST=h\r\nKEYMAP_EX-F2=#$027OQ\r\n");
    auto form = Open();
    EXPECT_FALSE(MappedKeyText(form->LiveKeyTable(), 113, 0).empty()); // F2 of the current connection
    form->PageControl1->setCurrentWidget(form->ConnectionsTab);
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("P");
    page.TitleEdit->setEditText("Q"); // a new name keeps the key map shown
    page.HostEdit->setText("q");
    page.Save->click();
    EXPECT_EQ(ReadWhole(dir.Path() + "Q.d3c"),
              "PORT=23\r\nCONNECTMETHOD=0\r\nHOST=q\r\nKEYMAP_EX-F2=#$027OQ\r\n"
              "SCRIVELCHECK=N\r\n");
}

TEST_F(RemoteForm, AProfileWithTheEmptyNameIsListedAndReopened)
{
    WriteProfile("Demo", "HOST=demo\r\n");
    auto form = Open();
    form->show();
    form->New1->trigger();
    form->ConnectionsPage()->TitleEdit->setEditText("Demo");
    form->ConnectionsPage()->TitleEdit->setEditText("");
    form->ConnectionsPage()->HostEdit->setText("nameless");
    form->ConnectionsPage()->Save->click();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "%00.d3c"));
    EXPECT_EQ(ComboItems(*form->ConnectToCombo), (QStringList{"", "Demo"}));
    form.reset();

    form = Open();
    form->show();
    EXPECT_EQ(ComboItems(*form->ConnectToCombo), (QStringList{"", "Demo"}));
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "nameless"); // the first listed
    form->New1->trigger();
    QApplication::processEvents();
    PickFromList(*form->ConnectionsPage()->TitleEdit, "Demo");
    EXPECT_EQ(form->ConnectionsPage()->HostEdit->text(), "demo");
    PickFromList(*form->ConnectionsPage()->TitleEdit, "");
    EXPECT_EQ(form->ConnectionsPage()->HostEdit->text(), "nameless");
    EXPECT_TRUE(form->ConnectionsPage()->ActionPanel->isVisible());
}

// Counts the close events a window receives.
class CloseCounter : public QObject
{
public:
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

TEST_F(RemoteForm, ClosingTheMainWindowEndsTheProgramWhileItsOtherWindowsAreOpen)
{
    Peer peer;
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\n");
    auto form = Open();
    TAutoLoginActionForm actions(dir.Path());
    form->SetActionForm(&actions);
    form->show();
    actions.show();
    form->SendQuorlResponse1->trigger();
    ASSERT_TRUE(form->QuorlDecoder()->isVisible());
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, peer));
    CloseCounter counter;
    form->installEventFilter(&counter);

    bool timedOut = false;
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    QTimer::singleShot(5000, qApp, [&] {
        timedOut = true;
        QApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut) << "the program went on running";
    EXPECT_EQ(counter.closes, 1);
    EXPECT_FALSE(actions.isVisible());
    EXPECT_TRUE(Store().contains("AppHeight"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return peer.socket->state() != QAbstractSocket::ConnectedState; }, 5000));
}

TEST_F(RemoteForm, EveryRowShowsAfterAShrinkAndAtTheNextStartWhenTheFontGrew)
{
    Peer peer;
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\n");
    const auto allRowsShow = [](Td3RemoteForm& form) {
        QApplication::processEvents();
        return form.IpTerminal1->isVisible() &&
               form.IpTerminal1->viewport()->height() >= 25 * form.IpTerminal1->CellHeight();
    };
    {
        auto form = Open();
        form->LaunchEditoronConnect1->trigger(); // no editor here
        form->show();
        ASSERT_TRUE(allRowsShow(*form));
        QFont big("DejaVu Sans Mono");
        big.setPointSize(14);
        prompts.font = big;
        form->Font1->trigger();
        ASSERT_TRUE(allRowsShow(*form));
        form->Button1->click();
        ASSERT_NE(peer.Accepted(), nullptr);
        peer.socket->write("\x9F"
                           "x\x03y\x9B");
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsShrunk(); }, 5000));
        peer.socket->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Session().Connected(); }, 5000));
        EXPECT_FALSE(form->IsShrunk());
        EXPECT_TRUE(allRowsShow(*form))
            << form->IpTerminal1->viewport()->height() << " < 25 x " << form->IpTerminal1->CellHeight();
        form->close();
    }
    // The next start, with the saved height and font; then with a height saved for a smaller font.
    for (const int savedHeight : {0, 300}) {
        if (savedHeight > 0)
            Store().setValue("AppHeight", savedHeight);
        auto form = Open();
        form->show();
        EXPECT_TRUE(allRowsShow(*form))
            << form->IpTerminal1->viewport()->height() << " < 25 x " << form->IpTerminal1->CellHeight();
        EXPECT_EQ(form->SavedHeight(), form->height());
    }
}

TEST_F(RemoteForm, TheWholeKeyboardShowsAtTheWindowsFirstSize)
{
    WriteProfile("Demo", "HOST=demo\r\n");
    auto form = Open();
    form->show();
    form->New1->trigger();
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("Demo");
    QTest::mouseClick(page.KeyButton, Qt::LeftButton);
    QApplication::processEvents();
    // Nothing of the keyboard, its fields or the action buttons lies outside the page.
    for (QWidget* part :
         std::initializer_list<QWidget*>{page.KeyMapper->KBIMage, page.KeyMapper->KeySequenceEdit,
                                         page.KeyMapper->Button4, page.KeyButton, page.StringGrid1})
        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << part->objectName().toStdString();
}

TEST_F(RemoteForm, TheFirstReplyStartsTheEditorWhenAskedAndNeverASecondOne)
{
    const std::string started = dir.Path() + "started.txt", pidFile = dir.Path() + "editor.pid";
    WriteStandInEditor(dir.Path(), started, pidFile);
    Peer peer;
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\n");
    auto form = Open();
    form->show();
    const auto starts = [&] {
        return std::filesystem::exists(started) ? QString::fromStdString(ReadWhole(started)).count('\n') : 0;
    };
    const auto session = [&] { SessionUpToTheFirstReply(*form, peer); };
    session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts() == 1; }, 5000));
    EXPECT_EQ(ReadWhole(started), "path=" + dir.Path() + "P/\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(pidFile); }, 5000));
    session();
    EXPECT_EQ(starts(), 1) << "the editor started for this connection still runs";

    const auto pidOf = [&] { return StandInEditorPid(pidFile); };
    const pid_t editor = pidOf();
    ASSERT_GT(editor, 0);
    ::kill(editor, SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadWhole("/proc/" + std::to_string(editor) + "/cmdline").empty(); }, 5000));
    form->LaunchEditoronConnect1->trigger(); // unchecked
    session();
    EXPECT_EQ(starts(), 1) << "\"&Launch Editor on Connect\" is off";
    EXPECT_TRUE(form->ShrinkOnSvcConnect1->isChecked());
    form->LaunchEditoronConnect1->trigger(); // checked again
    session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pidOf() != editor && pidOf() != 0; }, 5000));
    ::kill(pidOf(), SIGTERM);
}

TEST_F(RemoteForm, ACommandWhileNotConnectedIsAnsweredAtOnce)
{
    WriteProfile("P", "HOST=d3host\r\n");
    auto form = Open();
    form->show();
    WriteCommandFile("P", "R1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir.Path() + "P/R1.resp"); }, 3000));
    EXPECT_EQ(ReadWhole(dir.Path() + "P/R1.resp"), "[201] ERROR: d3host not connected.\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "P/R1.cmd"));
}

TEST_F(RemoteForm, TheCheckTakesAnOkWithoutALineEnd)
{
    Peer peer;
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(peer.Port()) + "\r\nSCRIVELCHECK=y\r\n");
    auto form = Open();
    form->LaunchEditoronConnect1->trigger(); // no editor here
    form->show();
    form->Button1->click();
    ASSERT_NE(peer.Accepted(), nullptr);
    peer.socket->write("\x9F"
                       "x\x03y\x9B"); // the command program runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Session().CommandProgramRunning(); }, 5000));
    // The check waits inside the relay's timer: the server answers as soon as it reads it.
    QObject::connect(peer.socket, &QTcpSocket::readyRead, peer.socket, [&peer] {
        peer.received += peer.socket->readAll();
        if (peer.received.endsWith("Scrivel.command\r\n\r\n"))
            peer.socket->write("OK");
    });
    WriteCommandFile("P", "R1");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return peer.Received().contains("R1\x03"
                                            "compile");
        },
        3000))
        << peer.Received().toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "P/R1.resp"));
}

// A connection name and a program directory with letters outside ASCII keep their bytes: the
// name lists, saves and reopens as typed, and the editor starts on the command directory made for
// it.
TEST_F(RemoteForm, NamesOutsideAsciiKeepTheirBytesFromTheBoxToTheEditor)
{
    const std::string programDir = dir.Path() + "Werkst\xC3\xA4tte \xCE\xA9/"; // "Werkstätte Ω"
    std::filesystem::create_directory(programDir);
    const std::string started = dir.Path() + "started.txt", pidFile = dir.Path() + "editor.pid";
    WriteStandInEditor(programDir, started, pidFile);
    // A profile made outside the program (by hand or a script) is listed by its name.
    WriteWhole(programDir + "Caf\xC3\xA9.d3c", "HOST=cafe\r\n");
    Peer peer;
    const QString office = QString::fromUtf8("B\xC3\xBCro \xCE\xA9"); // "Büro Ω"
    const std::string officeBytes = "B\xC3\xBCro \xCE\xA9";
    auto form = std::make_unique<Td3RemoteForm>(prompts, programDir);
    form->show();
    EXPECT_EQ(ComboItems(*form->ConnectToCombo), QStringList{QString::fromUtf8("Caf\xC3\xA9")});
    EXPECT_EQ(form->CurrentConnection()->GetHost(), "cafe");

    form->New1->trigger();
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText(office);
    page.HostEdit->setText("127.0.0.1");
    page.PortEdit->setText(QString::number(peer.Port()));
    page.Save->click();
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("|").toStdString();
    EXPECT_TRUE(std::filesystem::exists(programDir + officeBytes + ".d3c"));
    QStringList listed = ComboItems(*form->ConnectToCombo);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{office, QString::fromUtf8("Caf\xC3\xA9")}));

    Choose(*form, office);
    ASSERT_EQ(form->CurrentConnection()->GetHost(), "127.0.0.1");
    const auto session = [&] { SessionUpToTheFirstReply(*form, peer); };
    session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return StandInEditorPid(pidFile) != 0; }, 5000));
    const std::string commandDir = programDir + officeBytes + "/";
    EXPECT_EQ(ReadWhole(started), "path=" + commandDir + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(commandDir));
    session();
    EXPECT_EQ(ReadWhole(started), "path=" + commandDir + "\n") << "the editor started for it still runs";
    ::kill(StandInEditorPid(pidFile), SIGTERM);
}

TEST_F(RemoteForm, AFontNameOutsideAsciiIsKeptAsItIs)
{
    const QString family = QString::fromUtf8("\xC3\x91"
                                             "and\xC3\xBA \xCE\xA9 Mono"); // "Ñandú Ω Mono"
    {
        auto form = Open();
        QFont font(family);
        form->IpTerminal1->SetTerminalFont(font);
        form->close();
    }
    EXPECT_EQ(Store().value("FontName").toString(), family);
    EXPECT_EQ(Open()->IpTerminal1->font().family(), family);
}

// "&Go" opens what "&Save Connection" wrote: a changed profile, a new one (the box shows it), one
// saved while its session was open (at the next "&Go"); with nothing shown, the one chosen before.
TEST_F(RemoteForm, GoOpensTheProfileAsSaved)
{
    Peer first, changed, fresh, again, later;
    const auto portText = [](Peer& peer) { return QString::number(peer.Port()); };
    WriteProfile("P", "HOST=127.0.0.1\r\nPORT=" + std::to_string(first.Port()) + "\r\n");
    auto form = Open();
    form->LaunchEditoronConnect1->trigger(); // no editor here
    form->show();
    form->New1->trigger();
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("P");
    page.PortEdit->setText(portText(changed));
    page.Save->click();
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, changed));
    EXPECT_FALSE(first.server.hasPendingConnections());
    form->Button1->click(); // "&Stop"

    page.TitleEdit->setEditText("New");
    page.HostEdit->setText("127.0.0.1");
    page.PortEdit->setText(portText(fresh));
    page.Save->click();
    EXPECT_EQ(form->ConnectToCombo->currentText(), "New");
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, fresh));

    // Saved during the session: the session keeps its profile; the next "&Go" takes the saved one.
    page.PortEdit->setText(portText(later));
    page.Save->click();
    EXPECT_EQ(form->ConnectToCombo->currentText(), "New");
    EXPECT_TRUE(form->Session().Connected());
    form->Button1->click(); // "&Stop"
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, later));
    form->Button1->click(); // "&Stop"

    // A name not saved yet: the box shows nothing, and "&Go" opens the connection chosen before.
    page.TitleEdit->setEditText("Unsaved");
    EXPECT_EQ(form->ConnectToCombo->currentIndex(), -1);
    page.TitleEdit->setEditText("New");
    page.PortEdit->setText(portText(again));
    page.Save->click();
    page.TitleEdit->setEditText("Unsaved");
    ASSERT_NO_FATAL_FAILURE(GoAndWaitForConnection(*form, again));
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("|").toStdString();
}

TEST_F(RemoteForm, GoWithoutAnyConnectionSaysWhatIsMissing)
{
    auto form = Open();
    form->Button1->click();
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told[0].startsWith("There is no connection to open"))
        << prompts.told[0].toStdString();
    // Letter case makes another profile, as it makes another file.
    WriteProfile("demo", "HOST=h\r\n");
    form->New1->trigger();
    form->ConnectionsPage()->TitleEdit->setEditText("Demo");
    form->ConnectionsPage()->HostEdit->setText("h");
    form->ConnectionsPage()->Save->click();
    EXPECT_EQ(form->ConnectToCombo->currentText(), "Demo");
    EXPECT_EQ(form->CurrentConnection()->ConnectionName(), "Demo");
    // ... and the box finds the one saved, not the first that differs only by case.
    form->New1->trigger();
    form->ConnectionsPage()->TitleEdit->setEditText("demo");
    form->ConnectionsPage()->HostEdit->setText("h");
    form->ConnectionsPage()->Save->click();
    EXPECT_EQ(form->ConnectToCombo->currentText(), "demo");
    EXPECT_EQ(form->CurrentConnection()->ConnectionName(), "demo");
}

// A key map too large for a profile file is refused with a message, and the profile stays listed.
TEST_F(RemoteForm, AProfileTooLargeToReadBackIsRefusedWithAMessage)
{
    WriteProfile("P", "HOST=h\r\n");
    auto form = Open();
    form->New1->trigger();
    TConnectionsPage& page = *form->ConnectionsPage();
    page.TitleEdit->setEditText("P");
    page.KeyMapper->EditingTable().SetEntry(113, 0, std::string(7u << 20, '~'));
    page.Save->click();
    ASSERT_EQ(prompts.told.size(), 1);
    EXPECT_TRUE(prompts.told[0].contains("it was not saved")) << prompts.told[0].toStdString();
    EXPECT_EQ(ReadWhole(dir.Path() + "P.d3c"), "HOST=h\r\n");
    EXPECT_EQ(ComboItems(*form->ConnectToCombo), QStringList{"P"});
}

// Whether the terminal draws its caret: the cell at the cursor (home, on an empty screen) inverted.
static bool CaretShows(Td3RemoteForm& form)
{
    QApplication::processEvents();
    const QImage shot = form.IpTerminal1->viewport()->grab().toImage();
    return shot.pixelColor(form.IpTerminal1->CellWidth() / 2, form.IpTerminal1->CellHeight() / 2) ==
           Qt::white;
}

TEST_F(RemoteForm, TheTerminalHasTheKeyboardAndItsCaretAfterEveryDialog)
{
    const QString capture = QString::fromStdString(dir.Path() + "cap.txt");
    WriteWhole(capture.toStdString(), "");
    auto form = Open();
    TAutoLoginActionForm actions(dir.Path());
    form->SetActionForm(&actions);
    form->show();
    form->IpTerminal1->setEnabled(true); // as while connected
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->IpTerminal1->setFocus();
    ASSERT_TRUE(CaretShows(*form));
    prompts.modal = true;
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(14);
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"font, OK", [&] { prompts.font = font, form->Font1->trigger(); }},
        {"font, Cancel", [&] { prompts.font.reset(), form->Font1->trigger(); }},
        {"capture file, cancelled", [&] { form->CaptureText1->trigger(); }},
        {"capture file, question and notice",
         [&] {
             prompts.fileNames = {capture};
             prompts.answers = {QMessageBox::No};
             form->CaptureText1->trigger();
         }},
        {"Quorl Decoder",
         [&] {
             form->SendQuorlResponse1->trigger();
             form->QuorlDecoder()->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(form->QuorlDecoder()));
             form->QuorlDecoder()->close();
         }},
        {"Auto Login Actions",
         [&] {
             actions.AddtoActions1Click("Login:");
             actions.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&actions));
             actions.close();
         }},
    };
    for (const auto& [name, open] : dialogs) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())) << name;
        form->IpTerminal1->setFocus();
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->IpTerminal1; }, 2000))
            << name;
        EXPECT_TRUE(CaretShows(*form)) << name;
    }
    EXPECT_EQ(form->IpTerminal1->font().pixelSize(), 14);
    EXPECT_EQ(prompts.told.size(), 1); // "Data will be appended ..."
}

} // namespace
