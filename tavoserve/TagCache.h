#pragma once

#include "platform/core/WorkerThread.h"
#include "platform/media/ID3Info.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

// The tags of the song files, read on a worker thread and kept per file: a file is read again
// only when its size or modification time changed. A large or broken file can keep the worker
// busy for seconds, never the event loop.
class TagCache {
public:
    // What one file gave: its tags, or none when it is no audio file the reader understands.
    using Tags = std::optional<platform::ID3Info>;
    using Reader = std::function<Tags(const std::string& path)>;
    // A file's version: its size and modification time.
    struct Stamp {
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    // `read` runs on the worker thread; `readTags` is told of each file read, on the loop.
    TagCache(Reader read, std::function<void(const std::string& path)> readTags);

    // The tags of `path` as it was at `stamp`, when they are known.
    const Tags* find(const std::string& path, const Stamp& stamp) const;
    // Reads the tags of `path` unless they are known or under way.
    void want(const std::string& path, const Stamp& stamp);
    // Forgets every file but those in `paths`.
    void keepOnly(const std::set<std::string>& paths);

private:
    struct Entry {
        Stamp stamp;
        Tags tags;
    };
    Reader _read;
    std::function<void(const std::string&)> _readTags;
    std::map<std::string, Entry> _known;
    std::map<std::string, Stamp> _underWay;
    platform::WorkerThread _worker;
};
