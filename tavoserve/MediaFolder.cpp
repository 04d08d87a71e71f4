#include "MediaFolder.h"

#include <sys/stat.h>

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
        std::string path = it->path().string();
        // One stat per file, following links, so a linked song counts as the file it points to.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        TagCache::Stamp stamp{std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        found.push_back({std::move(path), stamp});
    }
    return found;
}
