/*
 * Keeps the song folder's mp3 files as an XML song list. `request` queues an answer, arms a
 * give-up timer, and either rescans the folder through `refresh` and `scan` or posts a check for a
 * later turn. `scanned` merges the listing into `_songs` by path and stamp and asks the tag cache
 * for the tags of new or changed files; `tagsRead` applies the tags as they arrive. Once no scan
 * runs and every song is tagged, or the timer fires, `answerWaiting` gives the same list to each
 * waiting answer. `_listValid` and each song's `entry` keep the text until something changes.
 */
#include "SongLibrary.h"

#include "platform/xml/XMLNode.h"
#include "platform/xml/XMLNodeType.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace {
// Absent text folds to "", so a song without an artist sorts before any that has one.
std::string folded(const MusicItem::Text& text) {
    std::string out = text.value_or("");
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}
}  // namespace

SongLibrary::SongLibrary(std::optional<std::filesystem::path> dir, TagCache::Reader read)
    : _tags(std::move(read), [this](const std::string& path) { tagsRead(path); }) {
    if (!dir) return;
    // Only .mp3 files count, and the path is made absolute, so listed paths are absolute too.
    _folder.emplace(std::filesystem::absolute(*dir), std::set<std::string>{".mp3"});
    _watch.emplace(*dir);
}

void SongLibrary::refresh(std::function<void()> done) {
    _nextScan.push_back(std::move(done));
    if (!_scanning) scan();
}

void SongLibrary::scan() {
    // Requests that come during a listing share the next one.
    _scanning = true;
    // The callbacks gathered so far go with this scan; `clear` leaves the moved-from member empty
    // for the ones that come meanwhile.
    auto waiting = std::make_shared<std::vector<std::function<void()>>>(std::move(_nextScan));
    _nextScan.clear();
    std::weak_ptr<void> life = lifeToken();
    auto finish = [this, waiting](const std::vector<MediaFolder::Entry>& found) {
        scanned(found);
        // Cleared before the callbacks run, so their `!_scanning` check can pass.
        _scanning = false;
        for (auto& done : *waiting) done();
        if (!_nextScan.empty()) scan();
    };
    if (!_folder) {
        // Without a folder the empty result still arrives on a later turn, and only while the
        // library lives.
        platform::EventLoop::current().post([life, finish] {
            if (!life.expired()) finish({});
        });
        return;
    }
    _scanner.run([folder = *_folder, finish] {
        auto found = folder.list();
        return [finish, found = std::move(found)] { finish(found); };
    });
}

void SongLibrary::scanned(const std::vector<MediaFolder::Entry>& found) {
    // The common case, a folder as it was, costs one look-up per song.
    bool unchanged = found.size() == _songs.size() && std::all_of(found.begin(), found.end(), [&](const auto& f) {
                         auto it = _songs.find(f.path);
                         return it != _songs.end() && it->second.stamp == f.stamp;
                     });
    if (unchanged) return;
    std::set<std::string> paths;
    for (const auto& f : found) paths.insert(f.path);
    std::size_t before = _songs.size();
    std::erase_if(_songs, [&](const auto& song) { return !paths.count(song.first); });
    if (_songs.size() != before) _listValid = false;
    // The tag cache forgets every path that is no longer in the folder.
    _tags.keepOnly(paths);
    for (const auto& f : found) {
        const std::string& path = f.path;
        auto [it, added] = _songs.try_emplace(path);
        Song& song = it->second;
        if (added) {
            song.item = std::make_shared<MusicItem>(true);
            song.item->setFile(platform::File(path));
        } else if (song.stamp == f.stamp) {
            continue;
        }
        // New or changed: named after its file until its tags are read.
        song.stamp = f.stamp;
        song.tagged = false;
        // Clearing the metadata names the song after its file until tags come.
        song.item->finishMetadata(std::nullopt, std::nullopt);
        song.entry.clear();
        takeTags(path, song);
        // Tags already cached for this stamp are used at once; otherwise they are read in the
        // background and reported to `tagsRead`.
        if (!song.tagged) _tags.want(path, song.stamp);
        _listValid = false;
    }
}

void SongLibrary::takeTags(const std::string& path, Song& song) {
    // Null means the tags for this stamp are not read yet. Empty tags, from a file that has none,
    // still mark the song tagged, so it stays named after its file.
    const TagCache::Tags* tags = _tags.find(path, song.stamp);
    if (!tags) return;
    song.item->finishMetadata(*tags ? (*tags)->songName : std::nullopt, *tags ? (*tags)->artist : std::nullopt);
    song.tagged = true;
    song.entry.clear();
    _listValid = false;
}

void SongLibrary::tagsRead(const std::string& path) {
    auto it = _songs.find(path);
    // A path removed by a later scan, or one already tagged, is ignored.
    if (it == _songs.end() || it->second.tagged) return;
    takeTags(path, it->second);
    // During a scan the answer waits for the scan's own callback.
    if (!_scanning && allTagged()) answerWaiting();
}

bool SongLibrary::allTagged() const {
    return std::all_of(_songs.begin(), _songs.end(), [](const auto& song) { return song.second.tagged; });
}

void SongLibrary::request(Answer answer) {
    _waiting.push_back(std::move(answer));
    std::weak_ptr<void> life = lifeToken();
    // Bounded even when the folder or a file hangs: then the songs known so far go out.
    if (!_giveUp)
        _giveUp = platform::EventLoop::current().setTimeout(
            [this, life] {
                if (life.expired()) return;
                _giveUp = 0;
                answerWaiting();
            },
            kTagWaitMs);
    auto answerWhenTagged = [this, life] {
        if (!life.expired() && !_scanning && allTagged()) answerWaiting();
    };
    // A rescan happens without a folder (only to answer on a later turn), while a scan runs (to
    // join it), or when the watch reports a change; without a folder `_watch` is empty, and the
    // short circuit keeps it from being read.
    if (!_folder || _scanning || _watch->changed())
        refresh(answerWhenTagged);
    else
        platform::EventLoop::current().post(answerWhenTagged);
}

void SongLibrary::answerWaiting() {
    if (_giveUp) platform::EventLoop::current().clearTimeout(_giveUp);
    _giveUp = 0;
    if (_waiting.empty()) return;
    const std::string& text = list();
    // Set only here, so `listed` reflects the list that was handed out, not a newer one.
    _lastList = _listFiles;
    // Moved out first, so an answer that calls `request` again lands in a fresh `_waiting`.
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& answer : waiting) answer(text);
}

void SongLibrary::countPlay(const std::string& file) {
    auto it = _songs.find(file);
    if (it == _songs.end()) return;
    it->second.item->setPlayed(it->second.item->played() + 1);
    // The play count is in the entry, so the entry is written again.
    it->second.entry.clear();
    _listValid = false;
}

const std::string& SongLibrary::list() {
    if (_listValid) return _list;
    // The sort keys are folded once per song, not once per comparison.
    struct Keyed {
        std::string artist, title, name;
        const std::string* path;
        Song* song;
    };
    std::vector<Keyed> order;
    order.reserve(_songs.size());
    for (auto& [path, song] : _songs)
        order.push_back({folded(song.item->artist()), folded(song.item->songname()),
                         std::filesystem::path(path).filename().string(), &path, &song});
    // The full path breaks the last ties; map keys are unique, so the order is total.
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.artist, a.title, a.name, *a.path) < std::tie(b.artist, b.title, b.name, *b.path);
    });
    // A fresh set for each build, so a set already shared as `_lastList` never changes.
    auto files = std::make_shared<std::set<std::string>>();
    // Compact: the phone takes every child node of the list for a song.
    if (order.empty()) {
        _list = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "songs")->toString();
    } else {
        _list = "<songs>";
        for (const auto& k : order) {
            // Only songs whose entry was cleared are turned into XML again.
            if (k.song->entry.empty()) k.song->entry = k.song->item->toXML()->toString();
            _list += k.song->entry;
            files->insert(*k.path);
        }
        _list += "</songs>";
    }
    _listFiles = files;
    _listValid = true;
    return _list;
}
