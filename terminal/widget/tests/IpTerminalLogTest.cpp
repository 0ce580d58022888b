#include "terminal/widget/IpTerminal.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Qt hands messages to a plain function, so what it hears is kept here.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> messages;
    return messages;
}

void Hear(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    Heard().push_back(std::string(context.category ? context.category : "") + ": " + text.toStdString());
}

std::vector<std::string> MessagesOfClosingAWindow()
{
    Heard().clear();
    QtMessageHandler previous = qInstallMessageHandler(Hear);
    {
        TIpTerminalEx terminal;
    }
    qInstallMessageHandler(previous);
    return Heard();
}

} // namespace

// The closing note is for a debugger: silent on every exit unless its category is switched on.
TEST(TerminalLog, TheClosingNoteIsHeardOnlyWithItsCategoryOn)
{
    EXPECT_EQ(MessagesOfClosingAWindow(), std::vector<std::string>{});
    QLoggingCategory::setFilterRules("tarnlink.terminal.debug=true");
    std::vector<std::string> heard = MessagesOfClosingAWindow();
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(heard, std::vector<std::string>{"tarnlink.terminal: TIpTermainalEx.Destroy"});
}
