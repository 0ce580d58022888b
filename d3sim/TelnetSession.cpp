#include "TelnetSession.h"

namespace d3sim {

struct TelnetSession::Upload
{
};

TelnetSession::TelnetSession(Database& database, ServerOptions options, SessionOutput& output,
                             std::function<std::string()> clock)
    : database_(database), options_(std::move(options)), output_(output), clock_(std::move(clock)),
      program_(database, options_.account)
{}

TelnetSession::~TelnetSession() = default;

void TelnetSession::Start() {}
void TelnetSession::Receive(std::string_view) {}

} // namespace d3sim
