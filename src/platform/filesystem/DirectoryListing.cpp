/*
 * Reads one folder with readdir, resolving links and unknown types through fstatat, and splits the
 * entries into folders and into files that pass the filters. Each group is sorted with nameBefore,
 * and the files are appended after the folders, whose count is kept.
 */
#include "platform/filesystem/DirectoryListing.h"

#include "platform/filesystem/IOError.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Folds only ASCII capitals; bytes of UTF-8 and other encodings compare unchanged.
unsigned char folded(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

bool DirectoryListing::nameBefore(std::string_view a, std::string_view b) {
    bool foldedLess = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [](char x, char y) { return folded(x) < folded(y); });
    if (foldedLess) return true;
    bool foldedGreater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [](char x, char y) { return folded(x) < folded(y); });
    // Names that are equal after folding fall back to bytes, so the order is total: "A" (65) comes
    // before "a" (97), and "apple" before "Banana" by their folded first letters.
    return !foldedGreater && a < b;
}

DirectoryListing DirectoryListing::read(const std::filesystem::path& folder, const std::vector<FileFilter>& filters) {
    // Plain readdir: the entry's type comes with its name, so most entries need no stat.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) throw IOError("cannot read the folder " + folder.string() + ": " + std::strerror(errno));
    int fd = ::dirfd(dir.get());

    DirectoryListing listing;
    std::vector<Entry> files;
    while (const dirent* d = ::readdir(dir.get())) {
        std::string_view name = d->d_name;
        // This also drops "." and "..".
        if (name.empty() || name.front() == '.') continue;
        unsigned char type = d->d_type;
        // A link is followed (a broken one is left out), and a file system that does not say
        // the type is asked.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, d->d_name, &st, 0) != 0) continue;
            // Flag 0 makes fstatat follow the link, so a link to a folder is listed as a folder; a
            // failed stat, as for a broken link, skips the entry.
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            listing.entries_.push_back({std::string(name), true});
        } else if (type == DT_REG) {
            // Folders are kept whatever the filters say.
            bool wanted = filters.empty() ||
                          std::any_of(filters.begin(), filters.end(), [&](const FileFilter& f) { return f.matches(name); });
            if (wanted) files.push_back({std::string(name), false});
        }
    }
    auto byName = [](const Entry& a, const Entry& b) { return nameBefore(a.name, b.name); };
    std::sort(listing.entries_.begin(), listing.entries_.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    listing.folders_ = listing.entries_.size();
    listing.entries_.insert(listing.entries_.end(), std::make_move_iterator(files.begin()),
                            std::make_move_iterator(files.end()));
    return listing;
}

}  // namespace platform
