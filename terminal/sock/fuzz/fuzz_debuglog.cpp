// Drives the debug log's ring buffer with arbitrary sequences of adds, reads, clears, size changes
// and switches on and off, and checks it against a plain list of what must be kept: the newest
// entries that fit in one byte less than the buffer, oldest first, byte for byte.
//
// Input: a stream of operations, one byte each (low three bits the kind) with their arguments in
// the bytes after: 0 and 1 add a text entry of (next byte) bytes, 2 adds a Telnet entry, 3 reads
// one entry, 4 clears, 5 sets the size to (next byte) * 4, 6 switches the log on or off, 7 reads all.
#include "terminal/sock/IpSockLogs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

struct Kept
{
    int32_t type;
    std::string data;
};

class Model
{
public:
    void Add(int32_t type, const std::string& data)
    {
        if (!enabled)
            return;
        size_t size = TIpDebugLog::kHeaderSize + data.size();
        if (size >= capacity)
            return;
        while (used + size > capacity - 1) {
            used -= TIpDebugLog::kHeaderSize + entries.front().data.size();
            entries.pop_front();
        }
        entries.push_back({type, data});
        used += size;
    }
    void Clear()
    {
        entries.clear();
        used = 0;
    }
    void Resize(uint32_t size)
    {
        if (size == bufferSize)
            return;
        bufferSize = size;
        if (allocated)
            capacity = size;
        Clear();
    }
    void Switch(bool on)
    {
        if (on == enabled)
            return;
        if (on) {
            allocated = true;
            capacity = bufferSize;
            enabled = true;
            Add(kIpLogEnabled, "");
        } else {
            Add(kIpLogDisabled, "");
            enabled = false;
        }
    }
    uint32_t FreeSpace() const { return capacity == 0 ? 0 : static_cast<uint32_t>(capacity - 1 - used); }

    std::deque<Kept> entries;
    size_t used = 0;
    size_t capacity = 0;
    uint32_t bufferSize = 65536;
    bool allocated = false;
    bool enabled = false;
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadOne(TIpDebugLog& log, Model& model)
{
    TIpLogEntry entry;
    bool read = log.ReadEntry(entry);
    Check(read == !model.entries.empty());
    if (!read)
        return;
    const Kept& expected = model.entries.front();
    Check(entry.type == expected.type);
    if (IpLogTypeHasData(entry.type)) {
        Check(entry.count == expected.data.size());
        Check(std::string(reinterpret_cast<const char*>(entry.data), entry.count) == expected.data);
        HexDump(entry.data, entry.count);
    } else {
        TelnetEntryText(entry.socket, entry.count, entry.value);
    }
    model.used -= TIpDebugLog::kHeaderSize + expected.data.size();
    model.entries.pop_front();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t tick = 0;
    TIpDebugLog log([&tick] { return tick++; });
    Model model;
    log.SetBufferSize(256);
    model.Resize(256);
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        uint8_t op = next();
        switch (op & 7) {
        case 0:
        case 1: {
            std::string text(next(), static_cast<char>(op));
            for (size_t i = 0; i < text.size() && at < size; i += 16)
                text[i] = static_cast<char>(next());
            log.AddEntry(nullptr, op, text, kIpLogText);
            model.Add(kIpLogText, text);
            break;
        }
        case 2:
            log.AddEntry(nullptr, op, static_cast<uint32_t>(next()) << 8 | next(), 1, kIpLogTelnet);
            model.Add(kIpLogTelnet, "");
            break;
        case 3:
            ReadOne(log, model);
            break;
        case 4:
            log.Clear();
            model.Clear();
            break;
        case 5: {
            uint32_t newSize = next() * 4u;
            log.SetBufferSize(newSize);
            model.Resize(newSize);
            break;
        }
        case 6:
            log.SetEnabled(!model.enabled);
            model.Switch(!model.enabled);
            break;
        case 7:
            while (!model.entries.empty())
                ReadOne(log, model);
            ReadOne(log, model);
            break;
        }
        Check(log.FreeSpace() == model.FreeSpace());
        Check(log.IsEmpty() == model.entries.empty());
    }
    return 0;
}
