#pragma once

#include <filesystem>

// Tells whether anything in a folder changed since the last look, through inotify: a list
// answer then needs no fresh listing of a folder nobody touched. Where the folder cannot be
// watched, every look says it changed.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& dir);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Whether files came, went or changed since the last call (true on the first). Never blocks.
    bool changed();

private:
    int _fd = -1;
    bool _first = true;
};
