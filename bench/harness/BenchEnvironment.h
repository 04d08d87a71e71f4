#pragma once

#include "support/TempDir.h"
#include "app/Main.h"
#include "data/UserSettings.h"
#include "platform/app/Configuration.h"
#include "platform/filesystem/File.h"
#include "platform/media/CameraRoll.h"
#include "platform/net/NetworkSettings.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

// Files, relay and peer group of a benchmark's own; a stored name, so that the menu comes up.
struct BenchEnvironment {
    TempDir dir;
    explicit BenchEnvironment(const std::string& name) {
        platform::File::setApplicationStorageDirectory(dir.path());
        platform::CameraRoll::setPicturesDirectory(dir / "pictures");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        platform::Configuration::setFile({});
        platform::NetworkSettings::setInterfaceAddress("127.0.0.1");
        Main::GROUP = "tavolex-" + name + "-" + std::to_string(::getpid());
        UserSettings settings;
        settings.setUsername("Bench");
        settings.save();
    }
};
