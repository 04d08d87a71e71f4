#include "platform/media/Sound.h"

#include "platform/core/EventLoop.h"
#include "platform/core/WorkerThread.h"
#include "platform/events/IOErrorEvent.h"
#include "platform/filesystem/File.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <stdexcept>

namespace platform {

namespace {
// TagLib answers an empty text for a tag that is not there.
std::optional<std::string> tagText(const TagLib::String& value) {
    if (value.isEmpty()) return std::nullopt;
    return value.to8Bit(true);
}
}  // namespace

Sound::Sound() = default;

Sound::Sound(std::string_view urlOrPath) { load(urlOrPath); }

Sound::~Sound() = default;

std::optional<ID3Info> Sound::readTags(const std::string& path) {
    // Without audio properties TagLib takes any bytes named .mp3 for a song without frames.
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties() || ref.audioProperties()->sampleRate() <= 0) return std::nullopt;
    ID3Info info;
    if (const TagLib::Tag* tag = ref.tag()) info = {tagText(tag->title()), tagText(tag->artist())};
    return info;
}

void Sound::load(std::string_view urlOrPath) {
    id3_.reset();
    url_ = std::string(urlOrPath);
    // A new reader: the result of an earlier load() still under way is dropped with the old one.
    reader_ = std::make_unique<WorkerThread>();
    std::string path;
    try {
        File file(url_);
        url_ = file.url();
        path = file.nativePath();
    } catch (const std::invalid_argument&) {
        std::weak_ptr<void> life = lifeToken();
        EventLoop::current().post([this, life, text = "not a file: " + url_] {
            if (!life.expired()) fail(text);
        });
        return;
    }
    reader_->run([this, path] {
        auto tags = readTags(path);
        return [this, tags, path] { loaded(tags, path); };
    });
}

void Sound::loaded(std::optional<ID3Info> tags, const std::string& path) {
    if (!tags) return fail("cannot read sound file: " + path);
    id3_ = std::move(tags);
    std::weak_ptr<void> life = lifeToken();
    Event id3(Event::ID3);
    dispatchEvent(id3);
    // A listener may have dropped the sound.
    if (life.expired()) return;
    Event complete(Event::COMPLETE);
    dispatchEvent(complete);
}

void Sound::fail(const std::string& text) {
    IOErrorEvent e(IOErrorEvent::IO_ERROR, false, false, text);
    dispatchEvent(e);
}

}  // namespace platform
