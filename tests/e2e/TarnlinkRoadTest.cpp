// The whole road without a person: the connection program's window (offscreen) connects to the D3
// stand-in, logs in by its profile's actions and starts the command program; the first reply makes
// it start the editor beside it (a script named Scrivel that runs the editor's window under a
// script of its own), which loads, edits, saves and compiles an item through the command directory.
#include "d3sim/Database.h"
#include "d3sim/Server.h"
#include "tarnlink/app/ActionsForm.h"
#include "tarnlink/app/TarnPrompts.h"
#include "tarnlink/app/d3Tarnlink.h"
#include "tests/support/TempDirectory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class QuietPrompts : public TTarnPrompts
{
public:
    QStringList told;
    QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString&,
                                    QMessageBox::StandardButtons) override
    {
        return QMessageBox::No;
    }
    void Tell(QWidget*, const QString& text, QMessageBox::Icon) override { told << text; }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
};

const char kOldFirstLine[] = "* HELLO - greets the user by name";
const char kNewFirstLine[] = "* changed on the road";

class Road : public ::testing::Test
{
protected:
    // Runs the road against a stand-in with these faults; the report of the editor comes back.
    QString Run(const d3sim::Faults& faults)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir.Path()));
        database.LoadSeedDirectory(D3SIM_DEMO_DIR);
        d3sim::ServerOptions options;
        options.account = database.DefaultAccount();
        options.loginUser = "demo";
        options.loginPassword = "road";
        options.faults = faults;
        server = std::make_unique<d3sim::Server>(database, options);
        server->Start();
        std::filesystem::create_directories(programDir);
        WriteWhole(programDir + profile + ".d3c", "PORT=" + std::to_string(server->Port()) +
                                                      "\r\nCONNECTMETHOD=1\r\nHOST=127.0.0.1\r\n"
                                                      "Login:=demo<13>\r\nPassword:=road<13>\r\n"
                                                      "Welcome=scrivel.command<13>\r\n");
        QDir().mkpath(recordDir());

        Td3RemoteForm form(prompts, programDir);
        TAutoLoginActionForm actions(programDir);
        form.SetActionForm(&actions);
        form.show();
        WriteWhole(programDir + "Scrivel", "#!/bin/sh\necho \"$0 $*\" > \"" + exeDir.Path() +
                                               "launched\"\n"
                                               "exec \"" ROAD_DRIVER "\" \"$1\" BP HELLO \"" +
                                               reportPath().toStdString() + "\" \"" +
                                               recordDir().toStdString() + "\"\n");
        std::filesystem::permissions(programDir + "Scrivel", std::filesystem::perms::owner_all);
        form.Button1->click();
        // The editor writes its report last, under a temporary name moved into place.
        const bool finished = QTest::qWaitFor([&] { return QFile::exists(reportPath()); }, 90000);
        EXPECT_TRUE(finished);
        commandProgramSeen = form.IsShrunk() || form.Session().CommandProgramRunning();
        launched = ReadWhole(exeDir.Path() + "launched");
        form.close();
        server->Stop();
        QFile report(reportPath());
        report.open(QIODevice::ReadOnly);
        return QString::fromLatin1(report.readAll());
    }
    QString reportPath() const { return QString::fromStdString(exeDir.Path() + "report.txt"); }
    QString recordDir() const { return QString::fromStdString(exeDir.Path() + "responses"); }
    QString Responses() const
    {
        QString all;
        for (const QString& name : QDir(recordDir()).entryList(QDir::Files)) {
            QFile file(recordDir() + "/" + name);
            file.open(QIODevice::ReadOnly);
            all += QString::fromLatin1(file.readAll()) + "|";
        }
        return all;
    }
    std::string StoredFirstLine()
    {
        const auto item = database.GetItem(database.DefaultAccount(), "BP", "HELLO");
        return item && !item->empty() ? item->front() : std::string();
    }

    TempDirectory exeDir;
    // Where the connection program and the editor live, and the connection taken.
    std::string programDir = exeDir.Path();
    std::string profile = "Demo";
    TempDirectory settingsDir;
    QuietPrompts prompts;
    d3sim::Database database;
    std::unique_ptr<d3sim::Server> server;
    std::string launched;
    bool commandProgramSeen = false;
};

TEST_F(Road, LoadEditSaveAndCompileThroughTheConnectionProgram)
{
    const QString report = Run({});
    EXPECT_EQ(launched, exeDir.Path() + "Scrivel path=" + exeDir.Path() + "Demo/\n");
    EXPECT_TRUE(commandProgramSeen); // the first reply shrank the window and launched the editor
    EXPECT_TRUE(report.contains("told: Saved.\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("told: Compiled Ok.\n")) << report.toStdString();
    EXPECT_TRUE(report.contains(QString("text:\n") + kNewFirstLine + "\n" + kOldFirstLine))
        << report.toStdString();
    // On the server: the new text, whole.
    const auto item = database.GetItem(database.DefaultAccount(), "BP", "HELLO");
    ASSERT_TRUE(item);
    ASSERT_EQ(item->size(), 7u);
    EXPECT_EQ(item->at(0), kNewFirstLine);
    EXPECT_EQ(item->at(1), kOldFirstLine);
    // In the response files the editor read: the item sent down, the save, the compile.
    const QString responses = Responses();
    EXPECT_TRUE(responses.contains("[805] 1 item copied")) << responses.toStdString();
    EXPECT_TRUE(responses.contains("[241] Successful compile!")) << responses.toStdString();
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("|").toStdString();
}

TEST_F(Road, AProgramDirectoryAndAConnectionNamedOutsideAsciiTakeTheSameRoad)
{
    programDir = exeDir.Path() + "Werkst\xC3\xA4tte \xCE\xA9/"; // "Werkstätte Ω"
    profile = "B\xC3\xBCro";                                    // "Büro"
    const QString report = Run({});
    EXPECT_EQ(launched, programDir + "Scrivel path=" + programDir + profile + "/\n");
    EXPECT_TRUE(report.contains("told: Saved.\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("told: Compiled Ok.\n")) << report.toStdString();
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join("|").toStdString();
}

TEST_F(Road, ADroppedConnectionMidSaveKeepsTheTextAndTellsTheEditor)
{
    d3sim::Faults faults;
    faults.dropMidUpload = true;
    const QString report = Run(faults);
    EXPECT_FALSE(report.contains("told: Saved.\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("told: [201] ERROR: 127.0.0.1 not connected.")) << report.toStdString();
    EXPECT_TRUE(report.contains(QString("text:\n") + kNewFirstLine + "\n" + kOldFirstLine))
        << report.toStdString();
    const std::string first = StoredFirstLine();
    EXPECT_TRUE(first == kOldFirstLine || first == kNewFirstLine) << first;
    if (first == kNewFirstLine) {
        EXPECT_EQ(database.GetItem(database.DefaultAccount(), "BP", "HELLO")->size(), 7u);
    } else {
        EXPECT_EQ(database.GetItem(database.DefaultAccount(), "BP", "HELLO")->size(), 6u);
    }
}

} // namespace
