#include "MediaFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

MediaFolder::MediaFolder(std::filesystem::path dir, std::set<std::string> extensions)
    : _dir(std::move(dir)), _extensions(std::move(extensions)) {}

bool MediaFolder::offersName(const char* name) const {
    if (name[0] == '.' || name[0] == '\0') return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name) return false;
    std::string ext(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return _extensions.count(ext) != 0;
}

std::vector<MediaFolder::Entry> MediaFolder::list() const {
    std::vector<Entry> found;
    // Names first, then one stat per name relative to the open folder: a listing of a thousand
    // songs is a thousand cheap system calls and nothing more.
    DIR* dir = ::opendir(_dir.c_str());
    if (!dir) return found;
    int fd = ::dirfd(dir);
    // Exactly one separator between the folder and the name, however the folder was given.
    std::string prefix = (_dir / "").string();
    while (const dirent* e = ::readdir(dir)) {
        if (!offersName(e->d_name)) continue;
        struct stat st {};
        // Follows links, so a linked song counts as the file it points to.
        if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        TagCache::Stamp stamp{std::uint64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        found.push_back({prefix + e->d_name, stamp});
    }
    ::closedir(dir);
    return found;
}
