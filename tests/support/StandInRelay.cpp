#include "tests/support/StandInRelay.h"

#include "d3sim/CommandDirService.h"
#include "d3sim/Server.h"
#include "protocol/Quorl.h"
#include "tests/support/LoopbackRelay.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

// The defaults give empty text; only the socket link overrides them.
struct StandInRelay::Link
{
    virtual ~Link() = default;
    virtual void Scan() = 0;
    virtual std::string TerminalType() const { return {}; }
    virtual std::string SessionText() const { return {}; }
};

namespace {

class InProcessLink final : public StandInRelay::Link
{
public:
    InProcessLink(d3sim::Database& database, const std::string& directory, const std::string& account)
        : service_(database, directory, account)
    {}
    void Scan() override { service_.ScanOnce(); }

private:
    d3sim::CommandDirService service_;
};

// The relay's command directory is its program directory and the connection's name: the given
// directory's parent and its own name.
std::pair<std::string, std::string> SplitDirectory(const std::string& commandDirectory)
{
    // The constructor's trailing slash leaves an empty last element, which the first parent_path
    // drops: "/tmp/x/Prod/" gives {"/tmp/x/", "Prod"}.
    const std::filesystem::path directory =
        std::filesystem::absolute(commandDirectory).lexically_normal().parent_path();
    return {directory.parent_path().string() + "/", directory.filename().string()};
}

class SocketLink final : public StandInRelay::Link
{
public:
    SocketLink(d3sim::Database& database, const std::string& directory, const StandInRelayOptions& options)
        : server_(database, options.server)
    {
        server_.Start();
        const auto [programDirectory, connectionName] = SplitDirectory(directory);
        LoopbackOptions loopback;
        loopback.scrivelCheck = options.checkCommandProgram;
        // The check's wait can only be shortened to the reply timeout, never lengthened.
        loopback.tuning.checkWaitMs = std::min(loopback.tuning.checkWaitMs, options.replyTimeoutMs);
        loopback.promptTimeoutMs = options.replyTimeoutMs;
        relay_ = std::make_unique<LoopbackRelay>(server_.Port(), programDirectory, connectionName, loopback);
        // The relay rebuilds the directory from the two parts; when that string differs from the
        // one given, construction fails rather than serve another directory.
        if (relay_->CommandDirectory() != directory)
            throw std::runtime_error("stand-in relay: " + directory + " cannot be a command directory");
        // Login must finish before the command program is started.
        LogIn(options.server);
        relay_->StartCommandProgram();
    }
    ~SocketLink() override
    {
        // The relay goes first, while the server it is connected to still runs.
        relay_.reset();
        server_.Stop();
    }

    void Scan() override { relay_->Step(5); }
    std::string TerminalType() const override { return server_.LastTerminalType(); }
    std::string SessionText() const override { return relay_->TerminalText(); }

private:
    // Answers the prompts as the user would type.
    void LogIn(const d3sim::ServerOptions& server)
    {
        if (server.quorlVersion == 1 || server.quorlVersion == 2) {
            const std::string shown = relay_->Expect(kQuorlPrompt);
            const size_t prompt = shown.rfind(kQuorlPrompt);
            // The challenge is the 8 characters ending one before the prompt: with the prompt at
            // 20, characters 11 to 18. A prompt before position 9 takes them from the start.
            const std::string challenge = shown.substr(prompt >= 9 ? prompt - 9 : 0, 8);
            relay_->Type(server.quorlVersion == 1 ? std::to_string(QuorlV1Answer(challenge))
                                                  : QuorlV2Answer(challenge, server.quorlPhrase));
        }
        // Each prompt is awaited only when its value is set.
        if (!server.loginUser.empty()) {
            relay_->Expect("Login: ");
            relay_->Type(server.loginUser);
            if (!server.loginPassword.empty()) {
                relay_->Expect("Password: ");
                relay_->Type(server.loginPassword);
            }
        }
    }

    d3sim::Server server_;
    std::unique_ptr<LoopbackRelay> relay_;
};

} // namespace

StandInRelay::StandInRelay(d3sim::Database& database, std::string commandDirectory,
                           StandInRelayOptions options)
{
    // An empty directory is left as it is.
    if (!commandDirectory.empty() && commandDirectory.back() != '/')
        commandDirectory += '/';
    if (options.link == StandInRelayOptions::Link::InProcess)
        link_ = std::make_unique<InProcessLink>(database, commandDirectory, options.server.account);
    else
        link_ = std::make_unique<SocketLink>(database, commandDirectory, options);
}

StandInRelay::~StandInRelay()
{
    Stop();
}

void StandInRelay::ScanOnce()
{
    std::lock_guard lock(mutex_);
    link_->Scan();
}

void StandInRelay::Start()
{
    // A second Start while running starts no second thread.
    if (running_.exchange(true))
        return;
    thread_ = std::thread([this] {
        // Stop is seen only after the current scan ends.
        while (running_)
            ScanOnce();
    });
}

void StandInRelay::Stop()
{
    running_ = false;
    // Stop without Start, or a second Stop, joins nothing.
    if (thread_.joinable())
        thread_.join();
}

std::string StandInRelay::TerminalType() const
{
    std::lock_guard lock(mutex_);
    return link_->TerminalType();
}

std::string StandInRelay::SessionText() const
{
    std::lock_guard lock(mutex_);
    return link_->SessionText();
}
