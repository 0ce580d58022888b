// Time and chance as the command-file client sees them; tests put their own in place.
#pragma once

#include "protocol/CommandPacket.h"

#include <random>
#include <string>

using relay::LocalDateTime;

class ClientEnvironment
{
public:
    virtual ~ClientEnvironment() = default;
    virtual LocalDateTime Now() = 0;
    // Blocks the caller; the client processes nothing else meanwhile.
    virtual void Sleep(int milliseconds) = 0;
    // A random integer from 0 to below - 1.
    virtual int Random(int below) = 0;
};

// The real clock and a generator seeded once from it.
class SystemEnvironment final : public ClientEnvironment
{
public:
    static SystemEnvironment& Instance();

    LocalDateTime Now() override;
    void Sleep(int milliseconds) override;
    int Random(int below) override;

private:
    SystemEnvironment();
    std::mt19937 generator_;
};

// The program-wide request counter: returns the current value (1 at start) and advances it,
// going back to 1 after 99999.
int TakeRequestCounter();

// A fresh request name: the time stamp and a random number below 10000 plus the counter.
std::string MakeRequestName(ClientEnvironment& environment);
