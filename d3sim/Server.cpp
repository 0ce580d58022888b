#include "Server.h"

namespace d3sim {

struct Server::Connection
{
};

Server::Server(Database& database, ServerOptions options) : database_(database), options_(std::move(options))
{}
Server::~Server()
{
    Stop();
}
void Server::Start() {}
void Server::Stop() {}
std::string Server::LastTerminalType() const
{
    return {};
}

} // namespace d3sim
