#include "MediaFolder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

MediaFolder::MediaFolder(std::filesystem::path dir, std::set<std::string> extensions)
    : _dir(std::move(dir)), _extensions(std::move(extensions)) {}

bool MediaFolder::offers(const std::filesystem::path& file) const {
    std::string name = file.filename().string();
    if (name.empty() || name[0] == '.') return false;
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return _extensions.count(ext) != 0;
}

std::vector<MediaFolder::Entry> MediaFolder::list() const {
    std::vector<Entry> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!offers(it->path())) continue;
        std::error_code statError;
        // Follows links, so a linked song counts as the file it points to.
        auto status = std::filesystem::status(it->path(), statError);
        if (statError || !std::filesystem::is_regular_file(status)) continue;
        TagCache::Stamp stamp;
        stamp.size = std::filesystem::file_size(it->path(), statError);
        if (!statError) stamp.modified = std::filesystem::last_write_time(it->path(), statError);
        if (statError) continue;
        found.push_back({it->path(), stamp});
    }
    return found;
}
