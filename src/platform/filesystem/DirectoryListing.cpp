#include "platform/filesystem/DirectoryListing.h"

#include "platform/filesystem/IOError.h"

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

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
    return !foldedGreater && a < b;
}

DirectoryListing DirectoryListing::read(const std::filesystem::path& folder, const std::vector<FileFilter>& filters) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) throw IOError("cannot read the folder " + folder.string() + ": " + ec.message());

    DirectoryListing listing;
    std::vector<Entry> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // an entry that vanished mid-listing ends it with what was read
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code statError;
        auto status = it->status(statError);  // follows links; a broken one fails here
        if (statError) continue;
        if (std::filesystem::is_directory(status)) {
            listing.entries_.push_back({std::move(name), true});
        } else if (std::filesystem::is_regular_file(status)) {
            bool wanted = filters.empty() ||
                          std::any_of(filters.begin(), filters.end(), [&](const FileFilter& f) { return f.matches(name); });
            if (wanted) files.push_back({std::move(name), false});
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
