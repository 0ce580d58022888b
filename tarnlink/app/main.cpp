// Tarnlink: the Telnet terminal and command relay for the Scrivel editor. It takes no arguments.
#include "tarnlink/app/ActionsForm.h"
#include "tarnlink/app/LeanStyle.h"
#include "tarnlink/app/TarnPrompts.h"
#include "tarnlink/app/d3Tarnlink.h"
#include "terminal/sock/IpSock.h"

#include <QApplication>
#include <QMessageBox>
#include <QThreadPool>
#include <cstdio>

int main(int argc, char** argv)
{
    // The terminal library starts the socket library before anything else and stops it last.
    std::unique_ptr<TIpSockUnit> sockets;
    try {
        sockets = std::make_unique<TIpSockUnit>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QApplication application(argc, argv);
    // Qt's painter shares any fill taller than 96 scan lines out over this pool, so the style's
    // gradient in the terminal's 14-pixel-wide scroll bar starts a thread per processor, each
    // holding its stack and malloc arena for the rest of the session (a quarter megabyte). Nothing
    // this program draws is large enough to gain from more than one.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The same style, with less brought in at start (see LeanStyle.h).
    QApplication::setStyle(new TLeanStyle(QApplication::style()->name()));
    TQtTarnPrompts prompts;
    const std::string directory = (QApplication::applicationDirPath() + "/").toStdString();
    Td3RemoteForm form(prompts, directory);
    TAutoLoginActionForm actions(directory);
    form.SetActionForm(&actions);
    form.show();
    return QApplication::exec();
}
