// The tavolex program: reads the command line, opens the stage in a window (or headless)
// and runs the application, optionally driven by a UI script.
#include "platform/app/Capabilities.h"
#include "app/Main.h"
#include "assets/SymbolSheet.h"
#include "platform/app/CommandLineErrors.h"
#include "platform/app/Configuration.h"
#include "platform/camera/CameraUI.h"
#include "platform/camera/sources/CameraSources.h"
#include "platform/core/EventLoop.h"
#include "platform/device/FileBrowser.h"
#include "platform/device/Toast.h"
#include "platform/display/Stage.h"
#include "platform/filesystem/File.h"
#include "platform/filesystem/UserDirectories.h"
#include "platform/host/DisplayUnavailable.h"
#include "platform/host/ScriptDriver.h"
#include "platform/host/ScriptError.h"
#include "platform/host/SdlHost.h"
#include "platform/host/UiScript.h"
#include "platform/host/WindowLimits.h"
#include "platform/media/CameraRoll.h"
#include "platform/net/NetworkSettings.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// Exit status for anything wrong with how the program was called.
constexpr int kUsageError = 2;
// Frames per second the stage is created with.
constexpr double kFrameRate = 51;
// The stage colour as 0xRRGGBB, which is white.
constexpr std::uint32_t kStageColor = 0xFFFFFF;

// The phone's own screen, the size the layouts and the art are made for.
struct StageSize {
    int width = 640;
    int height = 960;
};

// The text must be exactly WxH. "640x960" gives 640 and 960. " 640x960", "640X960", "640x" and
// "640x960px" fail because from_chars skips no blanks and the rest must end the text. "0x5",
// "-5x5" and values beyond MAX_SIDE fail the range check.
std::optional<StageSize> parseSize(const std::string& text) {
    StageSize s;
    const char* p = text.data();
    const char* end = p + text.size();
    auto [afterW, ew] = std::from_chars(p, end, s.width);
    if (ew != std::errc() || afterW == end || *afterW != 'x') return std::nullopt;
    auto [afterH, eh] = std::from_chars(afterW + 1, end, s.height);
    if (eh != std::errc() || afterH != end) return std::nullopt;
    auto ok = [](int v) { return v >= 1 && v <= platform::WindowLimits::MAX_SIDE; };
    if (!ok(s.width) || !ok(s.height)) return std::nullopt;
    return s;
}

// The name is lowered on a copy, so "Sheet.PNG" passes. A bare ".png" fails, because the name must
// be longer than the extension.
bool endsWithPng(std::string name) {
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"tavolex: photos, song requests, a sound board and a live feed for a party on the local network",
                 "tavolex"};
    platform::CommandLineErrors::attach(cli);
    // The default has the same WxH form, so it passes parseSize as well.
    std::string size = "640x960";
    double zoom = 0;
    bool headless = false;
    std::string scriptPath;
    std::string os;
    std::string dataDir;
    std::string interfaceAddress;
    std::string configFile;
    std::string picturesDir;
    std::string group = Main::GROUP;

    cli.add_option("--size", size, "stage size in pixels, WxH")
        ->check(
            [](const std::string& s) {
                // A CLI11 check returns an empty string on success and the error message
                // otherwise.
                return parseSize(s) ? std::string()
                                    : "must be WxH with whole numbers from 1 to " +
                                          std::to_string(platform::WindowLimits::MAX_SIDE) + ", e.g. 640x960";
            },
            "WxH")
        ->capture_default_str();
    // The range applies only to a given value, so the default of 0 stays and means fit-to-screen.
    cli.add_option("--zoom", zoom, "window pixels per stage pixel (default: the whole stage fits the screen)")
        ->check(CLI::Range(0.1, 8.0));
    cli.add_flag("--headless", headless, "run without a window, on SDL's offscreen display");
    cli.add_option("--script", scriptPath, "play a UI script through the input path, then exit")
        ->check(CLI::ExistingFile);
    cli.add_option("--os", os, "operating-system text the application sees instead of the real one");
    cli.add_option("--data-dir", dataDir, "folder for the application's own files");
    cli.add_option("--interface", interfaceAddress, "IPv4 address of the network interface to use")
        ->check([](const std::string& address) -> std::string {
            asio::error_code ec;
            auto parsed = asio::ip::make_address_v4(address, ec);
            if (ec) return "not an IPv4 address: " + address;
            if (!platform::NetworkSettings::isLocalAddress(parsed) || parsed.is_unspecified() || parsed.is_multicast())
                return "not an address of this machine: " + address;
            return {};
        });
    cli.add_option("--config", configFile, "configuration file")->check(CLI::ExistingFile);
    cli.add_option("--pictures-dir", picturesDir, "folder where kept photos are saved");
    cli.add_option("--group", group, "peer group name (a separate group keeps tests apart from a party)")
        ->capture_default_str();
    std::string musicDir;
    cli.add_option("--music-dir", musicDir, "folder the file browser opens in (default: the music folder)")
        ->check(CLI::ExistingDirectory);

    std::string camera = "auto";
    cli.add_option("--camera", camera, std::string("where photos come from: ") + platform::CameraSources::USAGE)
        ->capture_default_str();
    std::string symbolSheet;
    cli.add_option("--symbols", symbolSheet, "write a contact sheet of every symbol to this PNG file and exit")
        ->check([](const std::string& name) {
            return endsWithPng(name) ? std::string() : "needs a file name ending in .png: " + name;
        });
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // cli.exit prints the help or the error. Help exits with 0, and every other parse error
        // exits with 2.
        return cli.exit(e) == 0 ? 0 : kUsageError;
    }

    try {
        // A bad script stops before anything opens.
        std::optional<platform::UiScript> script;
        if (!scriptPath.empty()) script = platform::UiScript::load(scriptPath);

        // These process-wide settings come before anything that reads them: Main reads the OS
        // text, and classSetup reads the configuration.
        platform::Capabilities::setOs(os);
        if (!dataDir.empty()) platform::File::setApplicationStorageDirectory(dataDir);
        platform::NetworkSettings::setInterfaceAddress(interfaceAddress);
        platform::Configuration::setFile(configFile);
        if (!picturesDir.empty()) platform::CameraRoll::setPicturesDirectory(picturesDir);
        std::shared_ptr<platform::CameraSource> cameraSource;
        try {
            cameraSource = platform::CameraSources::fromOption(camera);
        } catch (const std::invalid_argument& e) {
            std::cerr << "tavolex: --camera: " << e.what() << '\n';
            return kUsageError;
        }
        // A failed automatic search only prints a warning, and the program runs on without a
        // camera.
        if (!cameraSource && camera == "auto")
            std::cerr << "tavolex: no camera found; name one with --camera (" << platform::CameraSources::USAGE
                      << ")\n";
        // The option has already passed parseSize's check, so the value here cannot be empty.
        StageSize stageSize = *parseSize(size);
        platform::EventLoop loop;
        // The contact sheet is written without opening a stage or a window.
        if (!symbolSheet.empty()) {
            SymbolSheet::write(symbolSheet);
            return 0;
        }
        auto stage = platform::make<platform::Stage>(stageSize.width, stageSize.height, kFrameRate);
        stage->setColor(kStageColor);
        // The source may be empty; the camera UI is removed again after the loop ends.
        platform::CameraUI::install(stage.get(), cameraSource);

        std::unique_ptr<platform::SdlHost> host;
        try {
            // A display that cannot be opened ends the program with status 1.
            host = std::make_unique<platform::SdlHost>(loop, *stage, platform::SdlHost::Options{headless, zoom});
        } catch (const platform::DisplayUnavailable& e) {
            std::cerr << "tavolex: " << e.what() << '\n';
            return 1;
        }

        // The device's own screens, drawn over the application.
        auto fileBrowser = platform::FileBrowser::install(
            *stage, musicDir.empty() ? platform::UserDirectories::music() : std::filesystem::absolute(musicDir));
        auto toast = platform::Toast::install(*stage);

        // The application's root object, placed on the stage as the runtime does at start.
        Main::GROUP = group;
        // Main's constructor uses USER, so the setup has to come before it.
        Main::classSetup();
        stage->addChild(platform::make<Main>(*stage));

        std::optional<platform::ScriptDriver> driver;
        if (script) {
            driver.emplace(*host, std::move(*script));
            // The script starts before the loop runs, and it plays through the host's input path.
            driver->start();
        }
        int status = host->run();
        // The process-wide objects are released after the loop has ended, while the loop object
        // still exists.
        Main::classTeardown();
        platform::CameraUI::install(nullptr, nullptr);
        return status;
    } catch (const platform::ScriptError& e) {
        std::cerr << "tavolex: " << e.what() << '\n';
        return kUsageError;
    } catch (const std::exception& e) {
        std::cerr << "tavolex: " << e.what() << '\n';
        return 1;
    }
}
