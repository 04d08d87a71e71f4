#pragma once

#include "MediaFolder.h"
#include "platform/core/WorkerThread.h"
#include "platform/events/Trackable.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The audio files of the sound folder as the sound-board list, sorted by file name in any
// case: one element per file carrying its name in `file`, written without white space between
// the elements, since the phone takes every child node for a button. The folder is read again
// for every list, on a worker thread.
class SoundLibrary : public platform::Trackable {
public:
    using Answer = std::function<void(const std::string& listXML)>;

    // The files a sound board offers: what the jukebox's mixer plays.
    static const std::set<std::string>& extensions();

    // Without a folder the list is empty.
    explicit SoundLibrary(std::optional<std::filesystem::path> dir);

    // Calls `answer` with the list on a later turn.
    void request(Answer answer);
    // Whether the last list handed out named `file`.
    bool contains(const std::string& file) const { return _lastList.count(file) != 0; }
    // The path of a sound of the last list.
    std::filesystem::path pathOf(const std::string& file) const;
    // The number of sounds in the last list.
    std::size_t size() const { return _lastList.size(); }

private:
    void listed(const std::vector<std::string>& names);

    std::optional<std::filesystem::path> _dir;
    std::set<std::string> _lastList;
    platform::WorkerThread _scanner;
};
