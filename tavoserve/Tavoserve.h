#pragma once

#include "GroupKeeper.h"
#include "Inbox.h"
#include "Jukebox.h"
#include "RequestLog.h"
#include "SongLibrary.h"
#include "SoundLibrary.h"
#include "utils/p2p/P2PClient.h"
#include "utils/p2p/events/P2PEvent.h"

#include <filesystem>
#include <optional>
#include <string>

// The server peer of a party: joins the group as "BRASQSERVER", answers pings and list
// requests from any number of phones, plays song and sound requests for what its last list
// named, keeps received files in the inbox, and logs every request and file. Once it has
// looked at its folders it says on stderr what it serves.
class Tavoserve : public platform::Trackable {
public:
    struct Folders {
        std::optional<std::filesystem::path> songs;
        std::optional<std::filesystem::path> sounds;
        std::optional<std::filesystem::path> inbox;
        std::uintmax_t inboxLimit = Inbox::kDefaultLimit;
    };

    // Throws std::filesystem::filesystem_error when the inbox cannot be made.
    Tavoserve(const std::string& group, const Folders& folders, RequestLog& log);

private:
    void messageHandler(P2PEvent& e);
    void fileHandler(P2PEvent& e);
    void answer(const std::string& token, const std::string& receip, const std::string& data);
    void sayServing(const std::string& group, const Folders& folders);

    RequestLog& _log;
    SongLibrary _songs;
    SoundLibrary _sounds;
    Jukebox _jukebox;
    std::optional<Inbox> _inbox;
    GroupKeeper _group;
};
