#pragma once

#include "platform/events/EventDispatcher.h"
#include "server/data/MusicItem.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The mp3 files of the song folder as the server's song list. The folder is read again for
// every list, so songs added meanwhile appear; each song keeps its play count for the run.
// Titles and artists come from the files' tags, which are read on later turns, so a list is
// handed out once the tags of all its songs are in.
class SongLibrary : public platform::Trackable {
public:
    using Answer = std::function<void(const std::string& listXML)>;

    // Without a folder the list is empty.
    explicit SongLibrary(std::optional<std::filesystem::path> dir);

    // Calls `answer` with the list, at once or when the tags are read.
    void request(Answer answer);
    // Counts a play of the song the last list named `file`; false when it named none.
    bool play(const std::string& file);

private:
    void scan();
    void songLoaded(platform::Event& e);
    void answerWaiting();
    std::string writeList();

    std::optional<std::filesystem::path> _dir;
    // By path, in the order of the names.
    std::map<std::string, std::shared_ptr<MusicItem>> _songs;
    std::vector<Answer> _waiting;
    std::set<std::string> _lastList;
};
