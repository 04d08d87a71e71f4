#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

// The demo song and sound folders, made by the project's script in a folder of their own.
class DemoMedia {
public:
    explicit DemoMedia(const std::string& script) {
        std::string cmd = script + " '" + _dir.path().string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("demo media script failed");
    }
    std::filesystem::path songs() const { return _dir / "songs"; }
    std::filesystem::path sounds() const { return _dir / "sounds"; }

private:
    TempDir _dir;
};
