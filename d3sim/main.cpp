// d3sim: a loopback stand-in for a D3 server and its "Scrivel.command" program.
#include "d3sim/CommandDirService.h"
#include "d3sim/Database.h"
#include "d3sim/Server.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Read by the main loop, which checks it every 100 ms, so a signal ends the program within about
// one pass of that loop.
std::atomic<bool> g_stop{false}; // set by SIGINT/SIGTERM

// Only stores to the atomic flag; stopping the server and scanning the command directory are left
// to the main loop.
void OnSignal(int)
{
    g_stop = true;
}

constexpr char kUsage[] = "usage: d3sim [options]\n"
                          "  --port N            listen on 127.0.0.1:N (0, the default, picks a free port)\n"
                          "  --seed DIR          load accounts from DIR/ACCOUNT/FILE/ITEM text files\n"
                          "  --account NAME      the TCL account (default: the first seeded account)\n"
                          "  --user NAME         ask for a login with this user name\n"
                          "  --password TEXT     and this password\n"
                          "  --quorl 1|2         guard the port with a PIN challenge of this version\n"
                          "  --phrase TEXT       the version 2 phrase\n"
                          "  --command-dir DIR   also serve the editor's command files in DIR directly\n"
                          "  --no-ok             do not answer the command-program check\n"
                          "  --refuse-uploads    refuse every upload\n"
                          "  --delay-replies MS  wait MS before each reply\n"
                          "  --split-frames      send replies in small pieces\n"
                          "  --drop-mid-upload   close the connection during an upload\n"
                          "  --echo-input        echo input while the command program runs\n";

// Parses a whole decimal argument: std::stoi throws on text that does not start with a number or
// is out of int range, and the used count rejects trailing text, so "80" gives 80 while "80x"
// stops after 2 of 3 characters and throws.
int ToInt(const std::string& text)
{
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size())
        throw std::invalid_argument(text);
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    d3sim::ServerOptions options;
    std::string seed;
    std::string commandDir;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the option's value from the next argument and moves i past it, so the loop
            // never reads that value as an option; an option given last throws.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--port")
                options.port = ToInt(value());
            else if (arg == "--seed")
                seed = value();
            else if (arg == "--account")
                options.account = value();
            else if (arg == "--user")
                options.loginUser = value();
            else if (arg == "--password")
                options.loginPassword = value();
            else if (arg == "--quorl")
                options.quorlVersion = ToInt(value());
            else if (arg == "--phrase")
                options.quorlPhrase = value();
            else if (arg == "--command-dir")
                commandDir = value();
            else if (arg == "--no-ok")
                options.faults.noOk = true;
            else if (arg == "--refuse-uploads")
                options.faults.refuseUploads = true;
            else if (arg == "--delay-replies")
                options.faults.replyDelayMs = ToInt(value());
            else if (arg == "--split-frames")
                options.faults.splitFrames = true;
            else if (arg == "--drop-mid-upload")
                options.faults.dropMidUpload = true;
            else if (arg == "--echo-input")
                options.faults.echoInput = true;
            else if (arg == "--help" || arg == "-h") {
                // --help prints and exits with 0 at once, so options after it are not applied and
                // the range checks below do not run.
                std::cout << kUsage;
                return 0;
            } else
                throw std::invalid_argument("unknown option " + arg);
        }
        // Checked only after the whole line is parsed, so option order does not matter; 0 passes
        // and asks for a free port.
        if (options.port < 0 || options.port > 65535)
            throw std::invalid_argument("port out of range");
        if (options.quorlVersion < 0 || options.quorlVersion > 2)
            throw std::invalid_argument("--quorl takes 1 or 2");
    } catch (const std::exception& e) {
        // Every parse failure, including std::stoi's own exceptions, ends here with exit code 2
        // and the usage text.
        std::cerr << "d3sim: " << e.what() << "\n" << kUsage;
        return 2;
    }

    try {
        d3sim::Database database;
        if (!seed.empty())
            database.LoadSeedDirectory(seed);
        // The fallback has to come after seeding, since the default account is taken from what the
        // seed directory loaded.
        if (options.account.empty())
            options.account = database.DefaultAccount();
        d3sim::Server server(database, options);
        server.Start();
        // Port() is read after Start, so it reports the port actually bound when --port was 0.
        std::cout << "d3sim listening on 127.0.0.1:" << server.Port() << ", account " << options.account
                  << std::endl;

        // Handlers go in only once the server is listening; a signal before this point ends the
        // process with the default action.
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::unique_ptr<d3sim::CommandDirService> service;
        if (!commandDir.empty()) {
            // The directory is created first, so the service is always built on a directory that
            // exists.
            std::filesystem::create_directories(commandDir);
            service = std::make_unique<d3sim::CommandDirService>(database, commandDir, options.account);
            std::cout << "d3sim serving command files in " << service->Directory() << std::endl;
        }
        // Command files are scanned on this same thread between sleeps, so a slow scan delays the
        // next check of the stop flag.
        while (!g_stop) {
            if (service)
                service->ScanOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        server.Stop();
    } catch (const std::exception& e) {
        // Seed loading, directory creation and server start-up failures exit with 1, apart from
        // the usage errors' 2.
        std::cerr << "d3sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
