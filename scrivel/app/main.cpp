// Scrivel: the Pick BASIC editor. "path=" and the command directory, or a local file to open.
#include "scrivel/app/ScrivelPrompts.h"
#include "scrivel/app/Scrivelform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Scrivel");
    const QStringList arguments = QApplication::arguments();
    std::optional<QString> firstArgument;
    if (arguments.size() > 1)
        firstArgument = arguments.at(1);

    TQtPrompts prompts;
    TForm1 form(prompts, QApplication::applicationDirPath() + "/", firstArgument);
    form.show();
    return QApplication::exec();
}
