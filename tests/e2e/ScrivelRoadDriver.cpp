// Runs the editor's main window offscreen as a program of its own and takes it through one round
// of work on a D3 item, the way a person would: load, add a line at the top, save, compile.
//   scrivel_road_driver path=DIR/ FILE ITEM REPORT RECORD_DIR
// Every message the window shows goes to REPORT as "told: " lines, then "text:" and the editor's
// text. Every response file is copied into RECORD_DIR before the editor reads it.
#include "scrivel/app/ScrivelPrompts.h"
#include "scrivel/app/Scrivelform.h"
#include "scrivel/app/d3FileDialogform.h"
#include "scrivel/editor/PickBasicRichEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTextStream>

namespace {

class ScriptedPrompts : public TScrivelPrompts
{
public:
    QString file, item;
    QStringList told;

    QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons, QMessageBox::Icon,
                                    QMessageBox::StandardButton) override
    {
        told << "asked: " + text;
        return QMessageBox::No; // neither wait longer nor save on the way out
    }
    void Tell(QWidget*, const QString&, const QString& text, QMessageBox::Icon) override { told << text; }
    std::optional<QString> InputBox(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    bool RunDialog(QDialog& dialog) override
    {
        auto* address = qobject_cast<Td3LoadSaveDlg*>(&dialog);
        if (!address)
            return false;
        address->AccountEdit->clear();
        address->FileEdit->setText(file);
        address->ItemEdit->setText(item);
        return true;
    }
    QString OpenFileName(QWidget*, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    bool RunPrintDialog(QWidget*, QPrinter&) override { return false; }
    bool RunPageSetupDialog(QWidget*, QPrinter&) override { return false; }
};

// Real time, with every response file kept aside as it arrives.
class RecordingEnvironment : public ClientEnvironment
{
public:
    RecordingEnvironment(QString commandDir, QString recordDir)
        : commandDir_(std::move(commandDir)), recordDir_(std::move(recordDir))
    {}
    LocalDateTime Now() override { return SystemEnvironment::Instance().Now(); }
    int Random(int below) override { return SystemEnvironment::Instance().Random(below); }
    void Sleep(int milliseconds) override
    {
        SystemEnvironment::Instance().Sleep(milliseconds);
        for (const QString& name : QDir(commandDir_).entryList({"*.resp"}, QDir::Files))
            QFile::copy(commandDir_ + name, recordDir_ + "/" + name);
    }

private:
    QString commandDir_, recordDir_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 6) {
        QTextStream(stderr) << "usage: scrivel_road_driver path=DIR/ FILE ITEM REPORT RECORD_DIR\n";
        return 2;
    }
    ScriptedPrompts prompts;
    prompts.file = arguments[2];
    prompts.item = arguments[3];
    RecordingEnvironment environment(arguments[1].mid(5), arguments[5]);
    TForm1 form(prompts, QApplication::applicationDirPath() + "/", arguments[1], environment);
    form.show();

    form.d3LoadClick();
    form.PickBasicRichEdit1->SetCaret(0, 0);
    form.PickBasicRichEdit1->ReplaceSelection("* changed on the road\n");
    const qsizetype beforeSave = prompts.told.size();
    form.d3SaveClick();
    if (prompts.told.mid(beforeSave).contains("Saved."))
        form.StdCompileBtn();

    QFile report(arguments[4] + ".tmp");
    if (!report.open(QIODevice::WriteOnly))
        return 1;
    {
        QTextStream out(&report);
        for (const QString& text : prompts.told)
            out << "told: " << text << "\n";
        out << "text:\n" << form.PickBasicRichEdit1->toPlainText() << "\n";
    }
    report.close();
    return report.rename(arguments[4]) ? 0 : 1;
}
