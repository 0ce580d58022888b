/*
 * Forwards the session's login calls to a TAutoLogin, filling in the current connection's Quorl
 * version and phrase, ONCONNECT text and actions, and sending through the same LoginPort. It
 * registers in the constructor and unregisters in the destructor.
 */
#include "tarnlink/core/SessionLogin.h"

TSessionLogin::TSessionLogin(LoginPort& session) : session_(session)
{
    // The session must outlive this object, since the destructor calls it too.
    session_.SetLoginHandler(this);
}

TSessionLogin::~TSessionLogin()
{
    session_.SetLoginHandler(nullptr);
}

void TSessionLogin::BeforeConnect(const TTarnSetting& connection)
{
    login_.SetPendingQuorlVersion(connection.GetQuorlVersion());
}

void TSessionLogin::Connected(const TTarnSetting& connection)
{
    SendCodedText(session_, connection.GetOnConnect());
    login_.ClearAccumulator();
}

void TSessionLogin::ConnectReaction(const TTarnSetting& connection)
{
    // With auto-login off, the pending actions are cleared.
    if (connection.IsAutoLogin())
        login_.SetPendingActions(connection.GetActionsText());
    else
        login_.ClearPendingActions();
}

void TSessionLogin::Match(std::string_view block, const TTarnSetting* connection)
{
    // Without a connection, matching uses version 0 and an empty phrase.
    login_.Match(block, connection ? connection->GetQuorlVersion() : 0,
                 connection ? connection->GetQuorlPhrase() : std::string(), session_);
}

void TSessionLogin::ReplyArrived()
{
    login_.ReplyArrived();
}
