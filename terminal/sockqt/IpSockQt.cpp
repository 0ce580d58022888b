/*
 * The control's message window on Qt. PostMessage wraps each message in a custom QEvent posted to
 * this object, and event() unwraps it into the control's WindowProc. SetTimer runs at most one
 * QObject timer, tracked in timerId_, whose ticks reach WindowProc as kIpMsgTimer messages with 1
 * as their second value.
 */
#include "terminal/sockqt/IpSockQt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

namespace {

// Registered once, so this event type differs from every other type registered in the process.
const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent
{
public:
    explicit MessageEvent(TIpMessage posted) : QEvent(kMessageEventType), message(std::move(posted)) {}
    TIpMessage message;
};

} // namespace

TIpQtMessageWindow::~TIpQtMessageWindow()
{
    KillTimer();
}

void TIpQtMessageWindow::PostMessage(TIpMessage message)
{
    // The event loop takes the event over, and drops it undelivered (text and all) when this
    // window goes first.
    QCoreApplication::postEvent(this, new MessageEvent(std::move(message)));
}

bool TIpQtMessageWindow::SetTimer(uint32_t intervalMs)
{
    KillTimer();
    // startTimer takes an int, so longer intervals are clamped. It returns 0 when no timer could
    // be started, which makes SetTimer return false.
    timerId_ = startTimer(static_cast<int>(std::min<uint32_t>(intervalMs, INT32_MAX)));
    return timerId_ != 0;
}

void TIpQtMessageWindow::KillTimer()
{
    if (timerId_ != 0)
        killTimer(timerId_);
    timerId_ = 0;
}

bool TIpQtMessageWindow::event(QEvent* event)
{
    if (event->type() != kMessageEventType)
        return QObject::event(event);
    control_.WindowProc(static_cast<MessageEvent*>(event)->message);
    return true;
}

void TIpQtMessageWindow::timerEvent(QTimerEvent* event)
{
    // Ticks from any timer other than the current one are ignored.
    if (event->timerId() != timerId_)
        return;
    TIpMessage tick{kIpMsgTimer, 1, 0, {}, 0};
    control_.WindowProc(tick);
}

std::unique_ptr<TIpMessageWindow> MakeQtMessageWindow(TIpSockControl& control)
{
    return std::make_unique<TIpQtMessageWindow>(control);
}
