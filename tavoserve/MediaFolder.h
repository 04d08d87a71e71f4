#pragma once

#include "TagCache.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// What a media folder offers: its visible regular files with one of the given extensions
// (compared in any case). Hidden files (a leading dot) and everything else are left out.
class MediaFolder {
public:
    struct Entry {
        std::string path;
        TagCache::Stamp stamp;
    };

    // Lower-case extensions with their dot, e.g. ".mp3".
    MediaFolder(std::filesystem::path dir, std::set<std::string> extensions);

    // Reads the folder; blocks on the file system, so it runs off the event loop. A folder that
    // cannot be read offers nothing.
    std::vector<Entry> list() const;

private:
    bool offersName(const char* name) const;

    std::filesystem::path _dir;
    std::set<std::string> _extensions;
};
