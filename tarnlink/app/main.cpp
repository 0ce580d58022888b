// Tarnlink: the Telnet terminal and command relay for the Scrivel editor. It takes no arguments.
#include "tarnlink/app/ActionsForm.h"
#include "tarnlink/app/TarnPrompts.h"
#include "tarnlink/app/d3Tarnlink.h"
#include "terminal/sock/IpSock.h"

#include <QApplication>
#include <QMessageBox>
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
    TQtTarnPrompts prompts;
    const std::string directory = ProgramDirectory(); // the bytes the file system has
    Td3RemoteForm form(prompts, directory);
    TAutoLoginActionForm actions(directory);
    form.SetActionForm(&actions);
    form.show();
    return QApplication::exec();
}
