// The peer of the connection program's idle figure: a bare Qt widget program, one shown label,
// linked with Qt's widget library alone and started as the program is, from its own executable.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel window("A bare Qt widget program");
    window.show();
    return QApplication::exec();
}
