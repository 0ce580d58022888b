// Shared pieces of the client tests: a document in memory, a clock that never really sleeps, and a
// temporary command directory.
#pragma once

#include "scrivel/client/ClientEnvironment.h"
#include "scrivel/client/D3Document.h"
#include "tests/support/TempDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class FakeDocument : public D3Document
{
public:
    std::vector<std::string> lines;
    bool showNumbers = false;
    bool saved = true;
    std::string localFileName = "local.txt";
    std::vector<bool> numberSwitches; // every SetShowLineNumbers call

    std::vector<std::string> Lines() const override { return lines; }
    bool ShowLineNumbers() const override { return showNumbers; }
    void SetShowLineNumbers(bool on) override
    {
        showNumbers = on;
        numberSwitches.push_back(on);
    }
    void LoadText(const std::string& content) override
    {
        lines.clear();
        std::string line;
        for (char c : content) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty())
            lines.push_back(line);
        showNumbers = false;
    }
    void SetSaved(bool value) override { saved = value; }
    void SetLocalFileName(const std::string& name) override { localFileName = name; }
};

// Counts the time slept and runs a hook on every sleep, so a test plays the other side in between.
class FakeEnvironment : public ClientEnvironment
{
public:
    int sleptMs = 0;
    std::function<void()> onSleep;

    LocalDateTime Now() override { return {2026, 3, 7, 9, 5, 4, 32}; }
    void Sleep(int milliseconds) override
    {
        sleptMs += milliseconds;
        if (onSleep)
            onSleep();
    }
    int Random(int) override { return 0; }
};
