// tavoserve: the server peer of a tavolex party.
#include "RequestLog.h"
#include "Tavoserve.h"
#include "platform/app/CommandLineErrors.h"
#include "platform/core/EventLoop.h"
#include "platform/net/NetworkSettings.h"
#include "server/TavoserveConstants.h"

#include <CLI/CLI.hpp>
#include <asio/signal_set.hpp>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <stdexcept>

int main(int argc, char** argv) {
    CLI::App app{"tavoserve: answers the phones of a tavolex party from a song folder and a sound folder, and "
                 "prints one tab-separated line per request and received file.",
                 "tavoserve"};
    platform::CommandLineErrors::attach(app);
    app.footer("Each output line is WHAT<TAB>PEER<TAB>ITEM, and for a kept file <TAB>NAME-IN-INBOX. WHAT is ping, "
               "songlist, soundlist, song, sound, song-refused, sound-refused (not in the last list), play and played "
               "(a song starts and ends), unplayable (skipped), file or file-refused (the inbox is full); ITEM is the requested file or the received "
               "file's name. Backslashes and control characters in peer "
               "texts are written escaped (\\t, \\n, \\xHH).");
    std::string interfaceAddress;
    std::string group = TavoserveConstants::GROUP;
    std::string songs, sounds, inbox;
    app.add_option("--interface", interfaceAddress,
                   "local IPv4 address for the group's traffic (default: the LAN interfaces; 127.0.0.1 keeps it "
                   "on this machine)")
        ->check([](const std::string& address) -> std::string {
            try {
                platform::NetworkSettings::setInterfaceAddress(address);
                return {};
            } catch (const std::invalid_argument& e) {
                return e.what();
            }
        });
    app.add_option("--songs", songs, "folder of the mp3 files offered in the song list")
        ->check(CLI::ExistingDirectory);
    app.add_option("--sounds", sounds, "folder of the sound-board files")->check(CLI::ExistingDirectory);
    app.add_option("--inbox", inbox, "folder where received files are kept (made when missing)");
    std::uint64_t inboxLimit = Inbox::kDefaultLimit;
    app.add_option("--inbox-limit", inboxLimit,
                   "most the inbox may hold, e.g. 500MB or 2GB; beyond it, or when less than 256 MB of disk would "
                   "stay free, received files are refused")
        ->transform(CLI::AsSizeValue(false))
        ->capture_default_str();
    app.add_option("--group", group, "peer group name (a separate group keeps tests apart from a party)")
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests make `app.exit` return 0 and end with 0; any real parse error
        // ends with 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    // An empty option means the folder is not used, so it becomes `nullopt` rather than a path.
    auto folder = [](const std::string& dir) {
        return dir.empty() ? std::nullopt : std::optional<std::filesystem::path>(dir);
    };
    RequestLog log(std::cout);
    // The server is held in an optional so that an inbox that cannot be made, thrown during
    // construction, is caught here and ends the program with 1.
    std::optional<Tavoserve> server;
    try {
        server.emplace(group, Tavoserve::Folders{folder(songs), folder(sounds), folder(inbox), inboxLimit}, log);
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "tavoserve: " << e.what() << std::endl;
        return 1;
    }

    // SIGINT or SIGTERM stops the loop. `run` then returns, and `main` exits with 0.
    asio::signal_set stop(loop.io(), SIGINT, SIGTERM);
    stop.async_wait([&loop](const asio::error_code&, int) { loop.stop(); });
    // This blocks on this thread until a signal stops the loop.
    loop.run();
    return 0;
}
