// Received bytes through the Telnet client and the data handler (frames, replies, upload control
// bytes, with or without an upload in progress), and item lines through the upload encoder and the
// command program's decoder, which must give back exactly the lines it was given. Without an upload, the same
// bytes handed over byte by byte must show the same text and bring the same replies as in the blocks given.
#include "protocol/RelayProtocol.h"
#include "tarnlink/core/TarnSession.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class Port : public SessionPort
{
public:
    bool connected = true;
    bool Connected() const override { return connected; }
    void Connect(const std::string&, int) override {}
    void Disconnect() override { connected = false; }
    void SendRaw(std::string_view) override {}
};

class Environment : public SessionEnvironment
{
public:
    int64_t now = 0;
    bool wakePending = false;
    int64_t NowMs() override { return now; }
    void WakeAfter(int milliseconds) override
    {
        now += milliseconds;
        wakePending = true;
    }
    void StartProgram(const std::string&, const std::vector<std::string>&, const std::string&) override {}
};

// The program directory of every run, removed when the fuzzer exits.
class FuzzDirectoryHolder
{
public:
    FuzzDirectoryHolder()
    {
        // In memory where there is such a place: response files are synced, which a disk makes slow.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-session-XXXXXX").string();
        path_ = std::string(::mkdtemp(pattern.data())) + "/";
    }
    ~FuzzDirectoryHolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const std::string& FuzzDirectory()
{
    static const FuzzDirectoryHolder directory;
    return directory.Path();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// What the data handler shows and how many replies it handled.
class CountingView : public SessionView
{
public:
    std::string shown;
    int replies = 0;
    void WriteTerminal(std::string_view text) override { shown += text; }
    void FocusTerminal() override { ++replies; }
};

// The blocks of the input: a length byte, then that many bytes.
std::vector<std::string_view> Blocks(const uint8_t* data, size_t size)
{
    std::vector<std::string_view> blocks;
    while (size > 0) {
        const size_t length = std::min<size_t>(size - 1, data[0] == 0 ? 1 : data[0]);
        blocks.emplace_back(reinterpret_cast<const char*>(data + 1), length);
        data += 1 + length;
        size -= 1 + length;
    }
    return blocks;
}

// The same received bytes in the blocks given and one byte at a time.
void CheckBlockBoundaries(const std::vector<std::string_view>& blocks, const SessionTuning& tuning)
{
    CountingView views[2];
    for (int run = 0; run < 2; ++run) {
        Port port;
        Environment environment;
        TarnSession session(port, environment, views[run], FuzzDirectory(), tuning);
        TTarnSetting profile("F", FuzzDirectory());
        profile.SetHost("h");
        session.SetCurrentConnection(profile);
        session.OnConnected();
        for (std::string_view block : blocks) {
            if (run == 0) {
                session.Receive(block);
                continue;
            }
            for (size_t i = 0; i < block.size(); ++i)
                session.Receive(block.substr(i, 1));
        }
    }
    if (views[0].shown != views[1].shown || views[0].replies != views[1].replies)
        std::abort();
}

void CheckUploadEncoder(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c == '#' ? std::string(199, 'x') : std::string(1, c); // long lines cheaply
    }
    if (relay::FirstUncarriableLine(lines))
        return;
    // The whole upload as the relay sends it, batch after batch, read as the command program reads it.
    std::deque<std::string> queue(lines.begin(), lines.end());
    queue.push_front(relay::UploadHeader(lines));
    std::string wire;
    do
        wire += relay::TakeUploadBatch(queue);
    while (!queue.empty());
    relay::UploadDecoder decoder(SIZE_MAX, SIZE_MAX);
    relay::UploadDecoder::Step step = relay::UploadDecoder::Step::Continue;
    for (size_t start = 0, end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2) {
        step = decoder.TakeLine(std::string_view(wire).substr(start, end - start));
        if (step == relay::UploadDecoder::Step::AskNextBatch)
            decoder.NextBatchAsked();
        else if (step != relay::UploadDecoder::Step::Continue)
            break;
    }
    if (step != relay::UploadDecoder::Step::Accepted || decoder.Lines() != lines)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    CheckUploadEncoder(data, size);

    Port port;
    Environment environment;
    SessionView view;
    SessionTuning tuning;
    tuning.maxFrameBytes = 512;
    TarnSession session(port, environment, view, FuzzDirectory(), tuning);
    TTarnSetting profile("F", FuzzDirectory());
    profile.SetHost("h");
    session.SetCurrentConnection(profile);
    session.OnConnected();
    const std::string commands = session.CommandDirectory();
    std::error_code ignored;
    std::filesystem::create_directories(commands, ignored);
    if (flags & 1) {
        // An upload under way, so the server's 0x04, 0x05 and 0x06 are acted on.
        WriteFile(commands + "T1", "a\r\n" + std::string(450, 'b') + "\r\n\r\n" + std::string(120, '\n'));
        WriteFile(commands + "S1.cmd", "\x9FScrivel\x03"
                                       "11\x03x\x03"
                                       "copy\x03"
                                       "BrackleEditordata T1 (o\x03(BP X\x03\x9B");
        session.HandleBlock("\x9F\x9B");
        session.Tick();
    }
    // Blocks as the socket hands them.
    const std::vector<std::string_view> blocks = Blocks(data, size);
    for (std::string_view block : blocks) {
        session.Receive(block);
        // The wake-up asked for (the upload's next batch, the check) comes before the next block.
        if (std::exchange(environment.wakePending, false))
            session.Wake();
        if (flags & 2) {
            environment.now += 600;
            session.Tick();
        }
    }
    if (flags & 4) {
        port.connected = false;
        session.OnDisconnected();
    }
    if (!(flags & 1))
        CheckBlockBoundaries(blocks, tuning);
    // Whatever the replies wrote goes, so every input starts from an empty directory.
    for (const auto& entry : std::filesystem::directory_iterator(commands, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
