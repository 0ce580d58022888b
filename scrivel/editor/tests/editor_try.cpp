// A small window around the editor control, for trying it by hand: editor_try [file]
#include "scrivel/editor/PickBasicRichEdit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* edit = new TPickBasicRichEdit(&window);
    window.setCentralWidget(edit);
    window.resize(735, 489);
    if (argc > 1) {
        try {
            edit->LoadTextFile(QString::fromLocal8Bit(argv[1]));
        } catch (const std::exception& error) {
            QMessageBox::warning(&window, QStringLiteral("editor_try"), QString::fromLocal8Bit(error.what()));
        }
    }
    window.show();
    return app.exec();
}
