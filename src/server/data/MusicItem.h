#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/filesystem/File.h"
#include "platform/media/Sound.h"
#include "platform/xml/XMLNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class IOErrorEvent;
}

// One song of the server's list. On the phone it is read from a list entry; with the server
// flag it belongs to the server peer, which writes the entries and fills a missing title and
// artist from the song file's tags. Such a record sends Event::COMPLETE once its tags are in.
class MusicItem : public platform::EventDispatcher {
public:
    using Text = std::optional<std::string>;

    static inline const std::string UNKNOWN_ARTIST = "Unbekannt";

    explicit MusicItem(bool server = true);

    // Fills the record from one entry of the song list.
    void fromXML(const platform::XMLNode& node);
    // A new "song" element in no document.
    platform::XMLNodePtr toXML() const;
    // Starts reading the song file's tags; nothing without the server flag or a file.
    void checkMetadata();

    const std::optional<platform::File>& file() const { return _file; }
    void setFile(std::optional<platform::File> file) { _file = std::move(file); }
    std::uint32_t played() const { return _played; }
    void setPlayed(std::uint32_t played) { _played = played; }
    const Text& uploadedBy() const { return _uploadedBy; }
    void setUploadedBy(Text uploadedBy) { _uploadedBy = std::move(uploadedBy); }
    const Text& songname() const { return _songname; }
    void setSongname(Text songname) { _songname = std::move(songname); }
    const Text& artist() const { return _artist; }
    void setArtist(Text artist) { _artist = std::move(artist); }
    const Text& fileString() const { return _fileString; }
    void setFileString(Text fileString) { _fileString = std::move(fileString); }
    const Text& requestedBy() const { return _requestedBy; }
    void setRequestedBy(Text requestedBy) { _requestedBy = std::move(requestedBy); }

    // Whether the tags are still being read.
    bool loading() const { return _sound != nullptr; }
    // Takes tags read elsewhere (none for each tag the file lacks), fills what they leave open
    // from the file's name and reports the record complete.
    void finishMetadata(const Text& songname, const Text& artist);

private:
    void fileLoaded(platform::Event& e);
    void fileFailed(platform::IOErrorEvent& e);

    std::optional<platform::File> _file;
    Text _songname = std::string();
    Text _artist = std::string();
    Text _requestedBy = std::string();
    std::uint32_t _played = 0;
    Text _uploadedBy = std::string();
    Text _fileString = std::string();
    bool _server;
    // Held until it has answered, so that the tags of every song come in.
    std::shared_ptr<platform::Sound> _sound;
};
