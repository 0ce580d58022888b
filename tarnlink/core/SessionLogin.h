// The unattended login plugged into the session: takes the current connection's Quorl version at
// Go, sends its ONCONNECT text once connected, arms its actions when auto-login is on, matches
// every received block and stops at the first framed reply. Sends through the session.
#pragma once

#include "tarnlink/core/AutoLogin.h"
#include "tarnlink/core/SessionPorts.h"

class TSessionLogin : public LoginHandler
{
public:
    // Registers itself with the session for as long as it lives.
    explicit TSessionLogin(LoginPort& session);
    ~TSessionLogin() override;
    TSessionLogin(const TSessionLogin&) = delete;
    TSessionLogin& operator=(const TSessionLogin&) = delete;

    void BeforeConnect(const TTarnSetting& connection) override;
    void Connected(const TTarnSetting& connection) override;
    void ConnectReaction(const TTarnSetting& connection) override;
    void Match(std::string_view block, const TTarnSetting* connection) override;
    void ReplyArrived() override;

    const TAutoLogin& State() const { return login_; }

private:
    LoginPort& session_;
    TAutoLogin login_;
};
