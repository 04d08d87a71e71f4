#pragma once

#include "platform/filesystem/FileFilter.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a file browser shows of one folder: its folders first, then the files that match one
// of the filters (every file when there is none), each group in name order. Hidden entries
// (a leading dot) and entries that are neither folders nor regular files after following
// links (broken links, sockets, devices) are left out.
class DirectoryListing {
public:
    struct Entry {
        std::string name;  // the name's bytes as stored, not necessarily UTF-8
        bool directory = false;
    };

    // Throws IOError when the folder cannot be read.
    static DirectoryListing read(const std::filesystem::path& folder, const std::vector<FileFilter>& filters);

    const std::vector<Entry>& entries() const { return entries_; }
    // The number of folders, which come first.
    std::size_t folderCount() const { return folders_; }

    // The order of names within a group: letters without regard to case, then bytes.
    static bool nameBefore(std::string_view a, std::string_view b);

private:
    std::vector<Entry> entries_;
    std::size_t folders_ = 0;
};

}  // namespace platform
