#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/media/ID3Info.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A sound file whose tags are read; it is never played here. load() reads the file on a later
// turn of the event loop and then sends Event::ID3 and Event::COMPLETE, or an IOErrorEvent
// when the file cannot be read as audio. The sound must stay alive until then: a sound
// destroyed before sends nothing.
class Sound : public EventDispatcher {
public:
    Sound() = default;
    // Starts loading `urlOrPath` at once.
    explicit Sound(std::string_view urlOrPath);

    // A "file:" URL or an absolute path; anything else ends in the IOErrorEvent as well.
    void load(std::string_view urlOrPath);

    // The tags, once the file was read; none before that and after a failure.
    const std::optional<ID3Info>& id3() const { return id3_; }
    // The URL of the loaded file, empty until load() was called.
    const std::string& url() const { return url_; }

private:
    void read(const std::string& urlOrPath);
    void fail(const std::string& text);

    std::optional<ID3Info> id3_;
    std::string url_;
};

}  // namespace platform
