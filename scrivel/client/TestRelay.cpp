/*
 * Stands in for the connection program in tests: each scan takes the request files waiting in a
 * command directory and gets them answered. A request is answered either directly by the
 * simulator's command-directory service or by typing it into a real Telnet session with the
 * simulated server, whose framed replies are written back as response files. TestRelay owns one
 * Link, chosen at construction, and forwards scans and queries to it. Start runs scans on a
 * background thread at a fixed interval; Stop, also called by the destructor, ends and joins that
 * thread. The socket link logs in while it is being constructed. For each packet it then either
 * sends the packet as one line and waits for the reply frame naming the request, or first uploads
 * the text of a file in the directory that the packet refers to.
 */
#include "TestRelay.h"

#include "CommandDirService.h"
#include "Frames.h"
#include "OmbryStringManip.h"
#include "Quorl.h"
#include "Server.h"
#include "Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Telnet command bytes; Receive relies on WILL through DONT being the contiguous range 251 to 254.
constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
// Control bytes the server sends during an upload; Data only collects them while uploading_ is
// set, otherwise they are ordinary session text.
constexpr char kNextBatch = '\x04';
constexpr char kRefused = '\x05';
constexpr char kAccepted = '\x06';
// Upload lines of this length or longer are sent in pieces of this size.
constexpr size_t kPieceLength = 200;
// After every this many lines sent, the upload waits for the server to ask for the next batch.
constexpr int kBatchLines = 50;

// An empty directory stays empty, so no bare "/" is ever produced.
std::string WithSlash(std::string directory)
{
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return directory;
}

} // namespace

// The default Port, TerminalType and SessionText answer 0 or empty, which is what the in-process
// link reports.
struct TestRelay::Link
{
    virtual ~Link() = default;
    virtual int Scan() = 0;
    virtual int Port() const { return 0; }
    virtual std::string TerminalType() const { return {}; }
    virtual std::string SessionText() const { return {}; }
};

namespace {

// Runs each packet straight through the stand-in's command program.
class InProcessLink final : public TestRelay::Link
{
public:
    InProcessLink(d3sim::Database& database, const std::string& directory, const std::string& account)
        : service_(database, directory, account)
    {}
    // Returns the number of files the service handled in one pass.
    int Scan() override { return service_.ScanOnce(); }

private:
    d3sim::CommandDirService service_;
};

// Plays the connection program over a real Telnet session to the stand-in.
class SocketLink final : public TestRelay::Link
{
    enum class Telnet
    {
        Data,
        Iac,
        Option,
        Sub,
        SubIac
    };

public:
    // Throws std::runtime_error when the connection or any login step fails; the server is started
    // first because Connect needs its port.
    SocketLink(d3sim::Database& database, std::string directory, const TestRelayOptions& options)
        : server_(database, options.server), directory_(WithSlash(std::move(directory))), options_(options)
    {
        server_.Start();
        Connect();
        LogIn();
    }
    // fd_ is closed before the server stops, so the server sees the session end.
    ~SocketLink() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        server_.Stop();
    }

    int Port() const override { return server_.Port(); }
    std::string TerminalType() const override { return server_.LastTerminalType(); }
    std::string SessionText() const override
    {
        std::lock_guard lock(textMutex_);
        return text_;
    }

    // Returns how many files were answered or sent. A file that cannot be read is skipped and left
    // for a later scan.
    int Scan() override
    {
        std::vector<std::string> files = d3sim::WaitingCommandFiles(directory_);
        if (files.empty())
            return 0;
        int handled = 0;
        bool checkFailed = false;
        // Checks that the command program is still running by typing its name and waiting at most
        // 5 s for an "OK" after the text already seen.
        if (options_.checkCommandProgram && connected_) {
            const size_t seen = SessionText().size();
            Write("Scrivel.command\r\n\r\n");
            checkFailed = !Pump(std::min(5000, options_.replyTimeoutMs),
                                [&] { return SessionText().find("OK", seen) != std::string::npos; });
        }
        for (const std::string& file : files) {
            // Drops the last four characters, an extension such as ".cmd", leaving the request's
            // base name used for the response.
            const std::string name = file.substr(0, file.size() - 4);
            std::string content;
            if (!d3sim::ReadFile(directory_ + file, content))
                continue;
            // After a failed check only the first file is answered with the error and the scan
            // ends, so any further files wait for the next scan.
            if (checkFailed) {
                Respond(name, "[201] ERROR: Not in Scrivel.command.", file);
                return handled + 1;
            }
            if (!connected_) {
                Respond(name, "[201] ERROR: 127.0.0.1 not connected.", file);
                ++handled;
                continue;
            }
            // Puts the request's base name into field 3, so the reply frame carries the name that
            // answered_ is matched against.
            const std::string text = SetField(content, d3sim::kFrameField, 3, name);
            if (text.find(d3sim::kFrameStart) == std::string::npos ||
                text.find(d3sim::kFrameEnd) == std::string::npos)
                continue; // not a packet: it stays and is never sent
            ++handled;
            const std::string item = d3sim::UploadItemOf(d3sim::SplitPacket(text));
            std::string itemText;
            // An upload is done only when the packet names a bare file name that can be read from
            // the command directory; otherwise the packet goes out as a single line.
            if (!item.empty() && d3sim::IsBareFileName(item) &&
                d3sim::ReadFile(directory_ + item, itemText)) {
                Upload(name, item, itemText, text + "\r\n", file);
                continue;
            }
            Write(text + "\r\n");
            // The request file is removed before waiting, so a reply that times out leaves neither
            // request nor response behind.
            Remove(file);
            AwaitReply(name);
        }
        return handled;
    }

private:
    // The session always goes to the loopback address at the server's port.
    void Connect()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(server_.Port()));
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("test relay: cannot connect to the stand-in");
        connected_ = true;
    }

    // Waits for each prompt and answers it as a user or the auto-login would.
    void LogIn()
    {
        const d3sim::ServerOptions& server = options_.server;
        // For versions 1 and 2 the challenge is the eight characters ending one before the PIN
        // prompt; for a prompt found at 20 that is positions 11 to 18.
        if (server.quorlVersion == 1 || server.quorlVersion == 2) {
            Expect(d3sim::kPinPrompt);
            const std::string shown = SessionText();
            const size_t prompt = shown.find(d3sim::kPinPrompt);
            const std::string challenge = shown.substr(prompt >= 9 ? prompt - 9 : 0, 8);
            Type(server.quorlVersion == 1 ? std::to_string(QuorlV1Answer(challenge))
                                          : QuorlV2Answer(challenge, server.quorlPhrase));
        }
        if (!server.loginUser.empty()) {
            Expect("Login: ");
            Type(server.loginUser);
            if (!server.loginPassword.empty()) {
                Expect("Password: ");
                Type(server.loginPassword);
            }
        }
        Expect(d3sim::kTclPrompt);
        Type("scrivel.command");
        // The command program announces itself with one framed reply.
        if (!Pump(options_.replyTimeoutMs, [&] { return framesSeen_ > 0; }))
            throw std::runtime_error("test relay: the command program did not start");
    }

    // expectFrom_ moves past each match, so a prompt that appeared earlier in the session cannot
    // satisfy a later Expect.
    void Expect(const std::string& text)
    {
        if (!Pump(options_.replyTimeoutMs,
                  [&] { return SessionText().find(text, expectFrom_) != std::string::npos; }))
            throw std::runtime_error("test relay: no \"" + text + "\" from the stand-in");
        expectFrom_ = SessionText().find(text, expectFrom_) + text.size();
    }

    // Enter goes out as CR alone once the server has negotiated options.
    void Type(const std::string& line) { Write(line + (sawIac_ ? "\r" : "\r\n")); }

    // Loops over partial sends and retries on EINTR. Any other failure marks the link
    // disconnected, after which every Write does nothing. MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE.
    void Write(const std::string& bytes)
    {
        std::string_view rest = bytes;
        while (connected_ && !rest.empty()) {
            const ssize_t sent = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0) {
                connected_ = false;
                return;
            }
            rest.remove_prefix(static_cast<size_t>(sent));
        }
    }

    void Remove(const std::string& file)
    {
        std::error_code error;
        fs::remove(directory_ + file, error);
    }

    // The response is written before the request file is removed.
    void Respond(const std::string& name, const std::string& text, const std::string& file)
    {
        d3sim::WriteResponseFile(directory_, name, {text});
        Remove(file);
    }

    // Waits until a reply frame has named this request; a time-out is not reported, the scan just
    // moves on.
    void AwaitReply(const std::string& name)
    {
        Pump(options_.replyTimeoutMs,
             [&] { return std::find(answered_.begin(), answered_.end(), name) != answered_.end(); });
    }

    void Upload(const std::string& name, const std::string& item, const std::string& itemText,
                const std::string& command, const std::string& file)
    {
        // The first line sent is a header of line count, character count and form-feed count. Two
        // lines "ab" and "c\f" give "2 4 1".
        const std::vector<std::string> lines = d3sim::SplitTextLines(itemText);
        size_t characters = 0;
        size_t formFeeds = 0;
        for (const std::string& line : lines) {
            characters += line.size();
            formFeeds += static_cast<size_t>(std::count(line.begin(), line.end(), '\f'));
        }
        std::deque<std::string> pending(lines.begin(), lines.end());
        pending.push_front(std::to_string(lines.size()) + " " + std::to_string(characters) + " " +
                           std::to_string(formFeeds));

        controls_.clear();
        uploading_ = true;
        // Announces the upload with a packet framed by 0x9F and 0x9B whose fields are separated by
        // 0x03, then removes the request file.
        Write(std::string("\x9F") +
              "d3Tarnlink\x03"
              "11\x03" +
              item + "\x03upload\x03" + item + "\x03\x03\x9B");
        Remove(file);
        int taken = 0;
        while (!pending.empty() && connected_) {
            SendUploadLine(pending.front());
            pending.pop_front();
            ++taken;
            // Waits only when more than 10 entries remain. With 120 entries it waits after 50 and
            // 100; with 55 it never waits.
            if (taken % kBatchLines == 0 && pending.size() > 10) {
                if (!Pump(options_.replyTimeoutMs, [&] { return Take(kNextBatch); })) {
                    uploading_ = false; // stalled: abandoned without a response
                    return;
                }
            }
        }
        if (connected_)
            Write("\x01.\x02\r\n");
        // Take records the control it consumed in lastControl_. If the connection ends without an
        // answer, answered is false and no response file is written.
        const bool answered =
            Pump(options_.replyTimeoutMs, [&] { return Take(kAccepted) || Take(kRefused) || !uploading_; });
        const bool accepted = answered && lastControl_ == kAccepted;
        uploading_ = false;
        if (!answered)
            return;
        if (!accepted) {
            d3sim::WriteResponseFile(directory_, name, {"[201] Error in Data Transfer."});
            return;
        }
        // Only after acceptance is the original packet sent, and the reply awaited as for any
        // other request.
        Write(command);
        AwaitReply(name);
    }

    // Each piece of a long line except the tail carries 0x01 before CR LF. A 450-character line
    // goes out as 200 and 200 marked pieces, then 50 characters plain.
    void SendUploadLine(const std::string& line)
    {
        if (line.size() < kPieceLength) {
            Write(line + "\r\n");
            return;
        }
        size_t at = 0;
        for (; line.size() - at >= kPieceLength; at += kPieceLength)
            Write(line.substr(at, kPieceLength) + "\x01\r\n");
        if (at < line.size())
            Write(line.substr(at) + "\r\n");
    }

    // Consumes one occurrence of the control, so a batch request already used cannot satisfy a
    // later wait.
    bool Take(char control)
    {
        auto found = std::find(controls_.begin(), controls_.end(), control);
        if (found == controls_.end())
            return false;
        controls_.erase(found);
        lastControl_ = control;
        return true;
    }

    // Reads the session until done() holds, the time-out passes or the connection ends.
    bool Pump(int timeoutMs, const std::function<bool()>& done)
    {
        // Polls in slices of at most 50 ms so done() is rechecked often. When the peer closes, the
        // result is whatever done() gives on the bytes received so far.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !connected_)
                return false;
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(std::min<long long>(left, 50))) <= 0)
                continue;
            const ssize_t received = ::recv(fd_, buffer, sizeof buffer, 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0) {
                connected_ = false;
                return done();
            }
            Receive(std::string_view(buffer, static_cast<size_t>(received)));
        }
        return true;
    }

    // The Telnet client's side, then the data handler: upload bytes, frames, displayed text.
    void Receive(std::string_view bytes)
    {
        for (char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            switch (telnetState_) {
            case Telnet::Data:
                if (byte == kIac) {
                    sawIac_ = true;
                    telnetState_ = Telnet::Iac;
                } else {
                    Data(c);
                }
                break;
            case Telnet::Iac:
                if (byte == kIac) {
                    telnetState_ = Telnet::Data;
                    Data(c);
                } else if (byte >= kWill && byte <= kDont) {
                    command_ = byte;
                    telnetState_ = Telnet::Option;
                } else if (byte == kSb) {
                    sub_.clear();
                    telnetState_ = Telnet::Sub;
                } else {
                    telnetState_ = Telnet::Data;
                }
                break;
            case Telnet::Option:
                Answer(command_, byte);
                telnetState_ = Telnet::Data;
                break;
            case Telnet::Sub:
                if (byte == kIac)
                    telnetState_ = Telnet::SubIac;
                else
                    sub_ += c;
                break;
            case Telnet::SubIac:
                // A two-byte subnegotiation whose second byte is 1 gets the terminal-type reply
                // "VT100" (option 24 in the sent bytes).
                if (byte == kSe && sub_.size() == 2 && sub_[1] == 1)
                    Write(std::string{static_cast<char>(kIac), static_cast<char>(kSb), 24, 0} + "VT100" +
                          std::string{static_cast<char>(kIac), static_cast<char>(kSe)});
                telnetState_ = byte == kIac ? Telnet::Sub : Telnet::Data;
                if (byte == kIac)
                    sub_ += c;
                break;
            }
        }
    }

    // Accepts WILL for options 1 and 25 and DO for options 1 and 24; every other request is
    // refused, and WONT and DONT are acknowledged with DONT and WONT.
    void Answer(unsigned char command, unsigned char option)
    {
        unsigned char reply = 0;
        if (command == kWill)
            reply = option == 1 || option == 25 ? kDo : kDont;
        else if (command == kDo)
            reply = option == 1 || option == 24 ? kWill : kWont;
        else if (command == kWont)
            reply = kDont;
        else
            reply = kWont;
        Write(std::string{static_cast<char>(kIac), static_cast<char>(reply), static_cast<char>(option)});
    }

    // Bytes from frame start to frame end are collected whole and never reach the session text.
    void Data(char c)
    {
        if (inFrame_) {
            frame_ += c;
            if (c == d3sim::kFrameEnd) {
                inFrame_ = false;
                ++framesSeen_;
                try {
                    // The reply file is written from the whole frame, start and end bytes
                    // included.
                    d3sim::WriteServiceReply(directory_, frame_);
                } catch (const std::exception&) {
                    // a response that cannot be written is dropped
                }
                // The request is answered whatever the reply wrote; line 15 names it.
                answered_.push_back(GetField(StripChars(ReplaceAll(frame_, "\x03", "\n"), "\x9B"), '\n', 16));
                frame_.clear();
            }
            return;
        }
        // Starts a new frame with the start byte itself kept as its first character.
        if (c == d3sim::kFrameStart) {
            inFrame_ = true;
            frame_.assign(1, c);
            return;
        }
        if (uploading_ && (c == kNextBatch || c == kAccepted || c == kRefused)) {
            controls_.push_back(c);
            return;
        }
        // text_ is locked because SessionText may be read from another thread while a scan is
        // appending to it.
        std::lock_guard lock(textMutex_);
        text_ += c;
    }

    d3sim::Server server_;
    std::string directory_;
    TestRelayOptions options_;
    int fd_ = -1;
    bool connected_ = false;
    bool sawIac_ = false;
    Telnet telnetState_ = Telnet::Data;
    unsigned char command_ = 0;
    std::string sub_;
    bool inFrame_ = false;
    std::string frame_;
    int framesSeen_ = 0;
    std::vector<std::string> answered_;
    bool uploading_ = false;
    std::vector<char> controls_;
    char lastControl_ = 0;
    size_t expectFrom_ = 0;
    // Guards only text_; the other members are used by the scanning thread alone, with scans kept
    // one at a time by TestRelay's scanMutex_.
    mutable std::mutex textMutex_;
    std::string text_;
};

} // namespace

TestRelay::TestRelay(d3sim::Database& database, std::string commandDirectory, TestRelayOptions options)
{
    // The in-process service gets the slashed directory here, while SocketLink adds the slash in
    // its own constructor.
    if (options.link == TestRelayOptions::Link::InProcess)
        link_ =
            std::make_unique<InProcessLink>(database, WithSlash(commandDirectory), options.server.account);
    else
        link_ = std::make_unique<SocketLink>(database, std::move(commandDirectory), options);
}

TestRelay::~TestRelay()
{
    // Stopping first ensures the scan thread has finished before link_ is destroyed with the other
    // members.
    Stop();
}

int TestRelay::ScanOnce()
{
    // Serialises scans from the background thread and from direct callers, so the link is never
    // scanned twice at once.
    std::lock_guard lock(scanMutex_);
    return link_->Scan();
}

void TestRelay::Start(int intervalMs)
{
    // A second Start while running does nothing. After Stop, running_ is false again, so Start can
    // launch a new thread.
    if (running_.exchange(true))
        return;
    thread_ = std::thread([this, intervalMs] {
        // Sleeps the full interval after each scan, so the time between scans is the interval plus
        // the scan's own duration.
        while (running_) {
            ScanOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

void TestRelay::Stop()
{
    // The thread sees running_ cleared only between scans, so Stop can wait out a scan in progress
    // plus one interval.
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

int TestRelay::Port() const
{
    return link_->Port();
}

std::string TestRelay::TerminalType() const
{
    return link_->TerminalType();
}

std::string TestRelay::SessionText() const
{
    return link_->SessionText();
}
