#include "platform/media/Sound.h"

#include "platform/core/EventLoop.h"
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

Sound::Sound(std::string_view urlOrPath) { load(urlOrPath); }

void Sound::load(std::string_view urlOrPath) {
    id3_.reset();
    url_ = std::string(urlOrPath);
    std::weak_ptr<void> life = lifeToken();
    EventLoop::current().post([this, life, source = url_] {
        if (!life.expired()) read(source);
    });
}

void Sound::read(const std::string& urlOrPath) {
    std::string path;
    try {
        File file(urlOrPath);
        url_ = file.url();
        path = file.nativePath();
    } catch (const std::invalid_argument&) {
        return fail("not a file: " + urlOrPath);
    }
    // Without audio properties TagLib takes any bytes named .mp3 for a song without frames.
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties() || ref.audioProperties()->sampleRate() <= 0)
        return fail("cannot read sound file: " + path);
    ID3Info info;
    if (const TagLib::Tag* tag = ref.tag()) info = {tagText(tag->title()), tagText(tag->artist())};
    id3_ = std::move(info);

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
