// The stand-in's Telnet listener on 127.0.0.1: one thread accepts, one thread per session.
#pragma once

#include "d3sim/Database.h"
#include "d3sim/TelnetSession.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace d3sim {

class Server
{
public:
    Server(Database& database, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts accepting; throws std::runtime_error when the port cannot be had.
    void Start();
    // Closes the listener and every session and waits for their threads.
    void Stop();
    int Port() const { return port_; }
    // The terminal type that the last session reported.
    std::string LastTerminalType() const;

private:
    struct Connection;
    void AcceptLoop();
    void Serve(Connection& connection);

    Database& database_;
    ServerOptions options_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::list<Connection> connections_;
    std::string lastTerminalType_;
};

} // namespace d3sim
