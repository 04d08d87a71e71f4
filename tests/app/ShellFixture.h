#pragma once

#include "support/TempDir.h"
#include "app/Main.h"
#include "data/UserSettings.h"
#include "platform/app/Capabilities.h"
#include "platform/app/Configuration.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/filesystem/File.h"
#include "platform/host/InputRouter.h"
#include "platform/media/CameraRoll.h"
#include "platform/net/NetworkSettings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

// The whole shell on a headless stage and the manual clock, with its files in a folder of
// its own and its peer group on loopback under a name no party uses.
class ShellFixture : public ::testing::Test {
public:
    void SetUp() override {
        platform::File::setApplicationStorageDirectory(dir.path());
        platform::CameraRoll::setPicturesDirectory(dir / "pictures");
        // No configuration file: the relay stays off, nothing leaves the machine.
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        platform::Configuration::setFile({});
        platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
        platform::Capabilities::setOs("");
        static int n = 0;
        Main::GROUP = "tavolex-shell-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
    }

    void TearDown() override { stop(); }

    // A user name saved by an earlier run; without it the next start is a first start.
    void storeUserName(const std::string& name) {
        UserSettings settings;
        settings.setUsername(name);
        settings.save();
    }

    // Class set-up and construction, as the platform does at launch; init follows 500 ms later.
    void start(int width = 320, int height = 480, const std::string& os = "") {
        platform::Capabilities::setOs(os);
        stage = platform::make<platform::Stage>(width, height);
        input = std::make_unique<platform::InputRouter>(*stage);
        Main::classSetup();
        main = platform::make<Main>(*stage);
        stage->addChild(main);
    }

    // Started and past init.
    void startAndInit(int width = 320, int height = 480, const std::string& os = "") {
        start(width, height, os);
        loop.advance(500);
    }

    // Ends the run the way the process does: the tree leaves the stage, then the statics go.
    void stop() {
        if (main && main->parent()) stage->removeChild(main);
        main.reset();
        input.reset();
        stage.reset();
        Main::classTeardown();
        Main::CONNECTED = false;
    }

    void tap(const platform::DisplayObject& object) {
        platform::Rectangle b = object.getBounds(stage.get());
        tapAt(b.x + b.width / 2, b.y + b.height / 2);
    }
    void tapAt(double x, double y) {
        input->pointerDown(x, y);
        input->pointerUp(x, y);
    }
    // One finger from (x0, y) to (x1, y) in one move.
    void swipe(double x0, double x1, double y = 240) {
        input->pointerDown(x0, y);
        input->pointerMove(x1, y);
        input->pointerUp(x1, y);
    }

    bool shown(const platform::DisplayObject& page) const { return page.parent() == main.get(); }

    platform::EventLoop loop{platform::EventLoop::ClockKind::Manual};
    TempDir dir;
    std::shared_ptr<platform::Stage> stage;
    std::unique_ptr<platform::InputRouter> input;
    std::shared_ptr<Main> main;
};
