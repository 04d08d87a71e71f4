/*
 * Keeps the tags of each file by path, together with the stamp they were read at. `want` starts a
 * read on the worker thread, and the result is stored back on the loop, where `readTags` is then
 * told.
 */
#include "TagCache.h"

TagCache::TagCache(Reader read, std::function<void(const std::string& path)> readTags)
    : _read(std::move(read)), _readTags(std::move(readTags)) {}

const TagCache::Tags* TagCache::find(const std::string& path, const Stamp& stamp) const {
    auto it = _known.find(path);
    return it != _known.end() && it->second.stamp == stamp ? &it->second.tags : nullptr;
}

void TagCache::want(const std::string& path, const Stamp& stamp) {
    if (find(path, stamp)) return;
    auto busy = _underWay.find(path);
    // A read already under way for the same stamp is not started twice, but a request with a
    // different stamp starts another read.
    if (busy != _underWay.end() && busy->second == stamp) return;
    _underWay[path] = stamp;
    _worker.run([this, path, stamp] {
        Tags tags = _read(path);
        return [this, path, stamp, tags = std::move(tags)] {
            auto busy = _underWay.find(path);
            // The in-flight mark is cleared only when it still names this stamp, so a newer
            // request made meanwhile stays marked.
            if (busy != _underWay.end() && busy->second == stamp) _underWay.erase(busy);
            _known[path] = Entry{stamp, tags};
            _readTags(path);
        };
    });
}

void TagCache::keepOnly(const std::set<std::string>& paths) {
    std::erase_if(_known, [&](const auto& e) { return !paths.count(e.first); });
}
