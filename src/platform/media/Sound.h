#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/media/ID3Info.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WorkerThread;

// A sound file whose tags are read; it is never played here. load() reads the file on a
// thread of its own, since a large or odd file can take seconds, and then sends Event::ID3 and
// Event::COMPLETE on the event loop, or an IOErrorEvent when the file cannot be read as audio.
// The sound must stay alive until then: a sound destroyed before sends nothing.
class Sound : public EventDispatcher {
public:
    Sound();
    // Starts loading `urlOrPath` at once.
    explicit Sound(std::string_view urlOrPath);
    ~Sound() override;

    // Reads the tags of the audio file at `path`; none when it is no audio file TagLib can
    // read. Blocks on the file: safe to call from any thread.
    static std::optional<ID3Info> readTags(const std::string& path);

    // A "file:" URL or an absolute path; anything else ends in the IOErrorEvent as well.
    void load(std::string_view urlOrPath);

    // The tags, once the file was read; none before that and after a failure.
    const std::optional<ID3Info>& id3() const { return id3_; }
    // The URL of the loaded file, empty until load() was called.
    const std::string& url() const { return url_; }

private:
    void loaded(std::optional<ID3Info> tags, const std::string& path);
    void fail(const std::string& text);

    std::optional<ID3Info> id3_;
    std::string url_;
    std::unique_ptr<WorkerThread> reader_;
};

}  // namespace platform
