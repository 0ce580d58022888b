// Time and chance as the command-file client sees them; tests put their own in place.
#pragma once

#include <random>

struct LocalDateTime
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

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
