/*
 * Builds the party server: the song and sound libraries, the jukebox, which counts each play back
 * into the song library, the optional inbox and the group. The group's setup callback hooks the
 * two handlers onto each client. Incoming records addressed to the server are dispatched by token:
 * pings and list requests are answered through `answer`, song and sound requests are checked
 * against the libraries before reaching the jukebox, and received files go to the inbox. Callbacks
 * that finish later hold a weak life token and do nothing once the server is gone.
 */
#include "Tavoserve.h"

#include "platform/filesystem/IOError.h"
#include "platform/media/Sound.h"
#include "server/TavoserveConstants.h"
#include "utils/p2p/P2PFile.h"

#include <iostream>
#include <stdexcept>

Tavoserve::Tavoserve(const std::string& group, const Folders& folders, RequestLog& log)
    : _log(log),
      _songs(folders.songs, platform::Sound::readTags),
      _sounds(folders.sounds),
      _jukebox(log, std::cerr, [this](const std::string& file) { _songs.countPlay(file); }),
      _inbox(folders.inbox ? std::optional<Inbox>(std::in_place, *folders.inbox, folders.inboxLimit) : std::nullopt),
      _group(group, TavoserveConstants::USERNAME, std::cerr, [this](P2PClient& client) {
          client.addEventListener(P2PEvent::MESSAGE_RECEIVED, this, &Tavoserve::messageHandler);
          client.addEventListener(P2PEvent::FILE_RECEIVED, this, &Tavoserve::fileHandler);
      }) {
    // This is called from the body, after every member it reads, the group included, has been
    // built.
    sayServing(group, folders);
}

void Tavoserve::sayServing(const std::string& group, const Folders& folders) {
    // Both folders are read (off the loop) before the line is written.
    std::weak_ptr<void> life = lifeToken();
    _songs.refresh([this, life, group, inbox = folders.inbox] {
        if (life.expired()) return;
        _sounds.request([this, life, group, inbox](const std::string&) {
            if (life.expired()) return;
            std::cerr << "tavoserve: group " << group << " on " << _group.interfacesText() << ", " << _songs.size()
                      << " songs and " << _sounds.size() << " sounds, inbox "
                      << (inbox ? std::filesystem::absolute(*inbox).string() : std::string("none")) << std::endl;
        });
    });
}

void Tavoserve::messageHandler(P2PEvent& e) {
    const P2PMessage& m = *e.message();
    // Every member gets every record; only those addressed to the server are requests.
    if (m.receip() != TavoserveConstants::USERNAME || !m.message()) return;
    const std::string& token = *m.message();
    const auto& peer = m.user();
    if (token == TavoserveConstants::ECHO_SENT) {
        _log.line("ping", peer, std::nullopt);
        if (peer) answer(TavoserveConstants::ECHO_RECEIVED, *peer, "");
    } else if (token == TavoserveConstants::ECHO_SONGLIST_REQUEST) {
        _log.line("songlist", peer, std::nullopt);
        // Without a sender there is nobody to answer, but the request is still logged.
        if (!peer) return;
        std::weak_ptr<void> life = lifeToken();
        // The peer is copied into the callback, so the answer does not depend on the event still
        // existing when the list is ready.
        _songs.request([this, life, to = *peer](const std::string& list) {
            if (!life.expired()) answer(TavoserveConstants::ECHO_SONGLIST_RETURN, to, list);
        });
    } else if (token == TavoserveConstants::ECHO_SOUNDLIST_REQUEST) {
        _log.line("soundlist", peer, std::nullopt);
        if (!peer) return;
        std::weak_ptr<void> life = lifeToken();
        _sounds.request([this, life, to = *peer](const std::string& list) {
            if (!life.expired()) answer(TavoserveConstants::ECHO_SOUNDLIST_RETURN, to, list);
        });
    } else if (token == TavoserveConstants::ECHO_SONG_REQUEST) {
        // A song is accepted only when its name is in the library's last list; any other name is
        // logged as refused and not queued.
        bool known = m.data() && _songs.listed(*m.data());
        _log.line(known ? "song" : "song-refused", peer, m.data());
        if (known) _jukebox.queueSong(peer, *m.data(), *m.data());
    } else if (token == TavoserveConstants::ECHO_SOUND_REQUEST) {
        bool known = m.data() && _sounds.contains(*m.data());
        _log.line(known ? "sound" : "sound-refused", peer, m.data());
        // An accepted sound is played from its path inside the sound folder.
        if (known) _jukebox.playSound(peer, _sounds.pathOf(*m.data()).string(), *m.data());
    }
}

void Tavoserve::fileHandler(P2PEvent& e) {
    auto file = std::dynamic_pointer_cast<P2PFile>(e.message());
    if (!file) return;
    // Files sent to everyone or to the server are handled; files addressed to another member are
    // dropped without a log line.
    if (file->receip() != P2PMessage::RECEIVE_ALL && file->receip() != TavoserveConstants::USERNAME) return;
    std::optional<std::string> keptAs;
    // With no inbox, or no bytes in the file, the file is only logged, with no kept name.
    if (_inbox && file->bytes()) {
        // A file beyond the inbox's limit is logged as refused and nothing is written.
        if (!_inbox->admits(file->bytes()->length())) return _log.line("file-refused", file->user(), file->fileName());
        try {
            keptAs = _inbox->keep(file->fileName(), *file->bytes());
        } catch (const platform::IOError& error) {
            std::cerr << "tavoserve: " << error.what() << std::endl;
        }
    }
    _log.line("file", file->user(), file->fileName(), keptAs);
}

void Tavoserve::answer(const std::string& token, const std::string& receip, const std::string& data) {
    // Each answer is sent under the server's user name to the one peer that asked.
    auto record = std::make_shared<P2PMessage>(TavoserveConstants::USERNAME, token, receip, data);
    try {
        _group.client().sendMessageObject(record);
    } catch (const std::logic_error& error) {
        // Not joined or closed, or a list beyond the record cap: that answer is lost.
        std::cerr << "tavoserve: cannot answer " << receip << ": " << error.what() << std::endl;
    }
}
