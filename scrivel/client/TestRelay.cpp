#include "TestRelay.h"

struct TestRelay::Link
{
};

TestRelay::TestRelay(d3sim::Database&, std::string, TestRelayOptions) {}
TestRelay::~TestRelay()
{
    Stop();
}
int TestRelay::ScanOnce()
{
    return 0;
}
void TestRelay::Start(int) {}
void TestRelay::Stop() {}
int TestRelay::Port() const
{
    return 0;
}
std::string TestRelay::TerminalType() const
{
    return {};
}
std::string TestRelay::SessionText() const
{
    return {};
}
