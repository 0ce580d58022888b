// The socket control's hidden window on the Qt event loop: posted messages become queued events
// and timer 1 a QObject timer, both delivered to the control's WindowProc on the thread that made it.
#pragma once

#include "terminal/sock/IpSockControl.h"

#include <QObject>

class TIpQtMessageWindow : public QObject, public TIpMessageWindow
{
public:
    explicit TIpQtMessageWindow(TIpSockControl& control) : control_(control) {}
    ~TIpQtMessageWindow() override;

    void PostMessage(TIpMessage message) override;
    bool SetTimer(uint32_t intervalMs) override;
    void KillTimer() override;

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    TIpSockControl& control_;
    int timerId_ = 0;
};

// For TIpSockControl's constructor: a control whose messages run on the Qt event loop.
std::unique_ptr<TIpMessageWindow> MakeQtMessageWindow(TIpSockControl& control);
