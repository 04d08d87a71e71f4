/*
 * Converts one song-list entry between XML attributes and the record's fields. With the server
 * flag, fromXML also resolves the file path. When the title is empty or the text null,
 * checkMetadata loads the file as a Sound. Its COMPLETE or IO_ERROR answer goes through
 * finishMetadata, which fills in the title and artist, releases the Sound and dispatches COMPLETE.
 */
#include "server/data/MusicItem.h"

#include "platform/events/IOErrorEvent.h"
#include "platform/xml/XMLNodeType.h"

#include <charconv>
#include <stdexcept>

namespace {
// The literal text null is treated like a missing value.
bool isNullText(const MusicItem::Text& t) { return t && *t == "null"; }

std::uint32_t playedOf(const MusicItem::Text& text) {
    std::uint32_t n = 0;
    if (!text) return 0;
    const char* first = text->data();
    const char* last = first + text->size();
    auto [end, ec] = std::from_chars(first, last, n);
    // Only a whole run of decimal digits counts: "12" gives 12, while "", "12a", "-1" or a value
    // beyond 32 bits gives 0.
    return ec == std::errc() && end == last && first != last ? n : 0;
}
}  // namespace

MusicItem::MusicItem(bool server) : _server(server) {}

void MusicItem::fromXML(const platform::XMLNode& node) {
    const auto& a = node.attributes();
    Text path = a.get("file");
    if (_server) {
        // Reset first so that a file from an earlier entry does not outlive a path that now fails.
        _file.reset();
        // Only an absolute path names a song file.
        if (path) {
            try {
                _file = platform::File(*path);
            } catch (const std::invalid_argument&) {
            }
        }
    }
    // The raw path is kept even when no File could be made, and toXML writes it back in that case.
    _fileString = path;
    _played = playedOf(a.get("played"));
    _uploadedBy = a.get("uploadedBy");
    _songname = a.get("songname");
    _artist = a.get("artist");
    if (isNullText(_songname) || _songname == "") checkMetadata();
    if (!_artist || isNullText(_artist)) _artist = UNKNOWN_ARTIST;
}

platform::XMLNodePtr MusicItem::toXML() const {
    auto node = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "song");
    auto& a = node->attributes();
    a.set("played", std::to_string(_played));
    if (_uploadedBy) a.set("uploadedBy", *_uploadedBy);
    if (_file)
        a.set("file", _file->nativePath());
    else if (_fileString)
        a.set("file", *_fileString);
    if (_songname) a.set("songname", *_songname);
    if (_artist) a.set("artist", *_artist);
    return node;
}

void MusicItem::checkMetadata() {
    if (!_server || !_file) return;
    _sound = std::make_shared<platform::Sound>();
    // Both listeners are attached before loading starts, and either one ends in finishMetadata.
    _sound->addEventListener(platform::Event::COMPLETE, this, &MusicItem::fileLoaded);
    _sound->addEventListener(platform::IOErrorEvent::IO_ERROR, this, &MusicItem::fileFailed);
    _sound->load(_file->url());
}

void MusicItem::fileLoaded(platform::Event&) {
    platform::ID3Info tags = _sound->id3().value_or(platform::ID3Info{});
    finishMetadata(tags.songName, tags.artist);
}

void MusicItem::fileFailed(platform::IOErrorEvent&) { finishMetadata(std::nullopt, std::nullopt); }

void MusicItem::finishMetadata(const Text& songname, const Text& artist) {
    // A dispatcher destroyed by its own listener ends that dispatch cleanly.
    _sound.reset();
    // The tags replace whatever fromXML had set, including an artist that was already given.
    _artist = artist;
    _songname = songname;
    if (!_songname || isNullText(_songname)) {
        std::string name = _file->name();
        // The title falls back to the file name up to its first dot: "track.01.mp3" gives "track",
        // and a name without a dot is kept whole.
        _songname = name.substr(0, name.find('.'));
    }
    if (!_artist || isNullText(_artist)) _artist = UNKNOWN_ARTIST;
    platform::Event complete(platform::Event::COMPLETE);
    dispatchEvent(complete);
}
