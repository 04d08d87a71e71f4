#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

// The files of the sound folder as the sound-board list: one element per file carrying its
// name in `file`, written without white space between the elements, since the phone takes
// every child node for a button. The folder is read again for every list.
class SoundLibrary {
public:
    // Without a folder the list is empty.
    explicit SoundLibrary(std::optional<std::filesystem::path> dir) : _dir(std::move(dir)) {}

    std::string list();
    // Whether the last list named `file`.
    bool contains(const std::string& file) const { return _lastList.count(file) != 0; }

private:
    std::optional<std::filesystem::path> _dir;
    std::set<std::string> _lastList;
};
