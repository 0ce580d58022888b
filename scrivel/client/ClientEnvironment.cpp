/*
 * Supplies the real clock, a blocking sleep and a clock-seeded generator through one program-wide
 * SystemEnvironment, and builds request names from whichever ClientEnvironment is passed in, so
 * tests can control both time and chance.
 */
#include "scrivel/client/ClientEnvironment.h"

#include <chrono>
#include <ctime>
#include <thread>

SystemEnvironment& SystemEnvironment::Instance()
{
    // One generator for the whole program, seeded once from the clock.
    static SystemEnvironment instance;
    return instance;
}

SystemEnvironment::SystemEnvironment()
    : generator_(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()))
{}

LocalDateTime SystemEnvironment::Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Only the sub-second part of the same instant is kept: 1,234,567 ms since the epoch gives
    // 567.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

void SystemEnvironment::Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int SystemEnvironment::Random(int below)
{
    // below must be at least 1; with 10000 the result lies from 0 to 9999.
    return std::uniform_int_distribution<int>(0, below - 1)(generator_);
}

int TakeRequestCounter()
{
    // One counter for the whole program.
    static int requestCounter = 1;
    const int current = requestCounter;
    if (++requestCounter > 99999)
        requestCounter = 1;
    return current;
}

std::string MakeRequestName(ClientEnvironment& environment)
{
    const LocalDateTime now = environment.Now();
    const int random = environment.Random(10000);
    // The sum ranges from 1 (random 0, counter 1) to 109998 (9999 plus 99999).
    return relay::FormatRequestName(now, random + TakeRequestCounter());
}
