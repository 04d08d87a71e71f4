#pragma once

#include <optional>
#include <string>

namespace platform {

// The tags of a sound file that the application reads; a tag the file does not carry is absent.
struct ID3Info {
    std::optional<std::string> songName;
    std::optional<std::string> artist;
};

}  // namespace platform
