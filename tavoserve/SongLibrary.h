#pragma once

#include "FolderWatch.h"
#include "MediaFolder.h"
#include "TagCache.h"
#include "platform/core/EventLoop.h"
#include "platform/core/WorkerThread.h"
#include "platform/events/Trackable.h"
#include "server/data/MusicItem.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The mp3 files of the song folder as the server's song list, sorted by artist, then title,
// then file name. The folder is read again for a list when anything in it changed, so songs
// added meanwhile appear, and each song keeps its play count for the run. The folder listing
// and the tags are read on worker threads; a list waits for tags still being read at most
// kTagWaitMs and then names those songs after their files. The list text is kept until
// something in it changes, so an answer for an untouched folder costs next to nothing.
class SongLibrary : public platform::Trackable {
public:
    using Answer = std::function<void(const std::string& listXML)>;
    static constexpr double kTagWaitMs = 1500;

    // Without a folder the list is empty. `read` gives a file's tags (on a worker thread).
    explicit SongLibrary(std::optional<std::filesystem::path> dir, TagCache::Reader read);

    // Reads the folder again, then calls `done`; new songs' tags are read from then on.
    void refresh(std::function<void()> done);
    // Calls `answer` with the list on a later turn: after a fresh look at the folder, once the
    // tags are in or kTagWaitMs passed.
    void request(Answer answer);
    // Whether the last list handed out named `file`.
    bool listed(const std::string& file) const { return _lastList && _lastList->count(file); }
    // Counts one play of the song at `file`, when it is still in the folder.
    void countPlay(const std::string& file);
    std::size_t size() const { return _songs.size(); }

private:
    struct Song {
        TagCache::Stamp stamp;
        std::shared_ptr<MusicItem> item;
        bool tagged = false;
        // The song's list entry, empty while it must be written again.
        std::string entry;
    };

    void scan();
    void scanned(const std::vector<MediaFolder::Entry>& found);
    void tagsRead(const std::string& path);
    void takeTags(const std::string& path, Song& song);
    bool allTagged() const;
    void answerWaiting();
    const std::string& list();

    std::optional<MediaFolder> _folder;
    std::optional<FolderWatch> _watch;
    std::map<std::string, Song> _songs;
    std::vector<std::function<void()>> _nextScan;
    bool _scanning = false;
    std::vector<Answer> _waiting;
    platform::EventLoop::TaskId _giveUp = 0;
    std::string _list;
    bool _listValid = false;
    std::shared_ptr<const std::set<std::string>> _listFiles;
    std::shared_ptr<const std::set<std::string>> _lastList;
    // Declared last: their threads stop before the members they report to go.
    TagCache _tags;
    platform::WorkerThread _scanner;
};
