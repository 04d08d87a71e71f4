/*
 * Resolves the user's home, config, data, pictures and music folders. It tries an absolute
 * environment variable first. For pictures and music it then reads user-dirs.dirs under the config
 * folder. After that it falls back on fixed names under home. home() itself falls back on the
 * password database and finally the working directory.
 */
#include "platform/filesystem/UserDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace platform {

namespace {

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    // XDG asks to ignore relative values.
    const char* v = std::getenv(name);
    if (v && *v == '/') return std::filesystem::path(v);
    return std::nullopt;
}

// A line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path in quotes.
std::optional<std::filesystem::path> fromUserDirs(const std::string& variable) {
    std::ifstream in(UserDirectories::configHome() / "user-dirs.dirs");
    const std::string key = variable + "=\"";
    for (std::string line; std::getline(in, line);) {
        // An rfind at position 0 tests for a prefix. Only lines that begin with the exact key,
        // such as XDG_MUSIC_DIR=", count, and the first such line decides.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        // The last quote ends the value. XDG_MUSIC_DIR="$HOME/Music" yields $HOME/Music, which
        // becomes home() / "Music".
        std::size_t end = value.rfind('"');
        if (end == std::string::npos) return std::nullopt;
        value.resize(end);
        if (value.rfind("$HOME/", 0) == 0) return UserDirectories::home() / value.substr(6);
        if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
        // Any other value, such as a relative path, gives no answer.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path UserDirectories::home() {
    if (auto h = absoluteEnv("HOME")) return *h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    // Last resort when neither source names a directory.
    return std::filesystem::current_path();
}

std::filesystem::path UserDirectories::configHome() {
    if (auto c = absoluteEnv("XDG_CONFIG_HOME")) return *c;
    return home() / ".config";
}

std::filesystem::path UserDirectories::dataHome() {
    if (auto d = absoluteEnv("XDG_DATA_HOME")) return *d;
    return home() / ".local" / "share";
}

std::filesystem::path UserDirectories::pictures() {
    if (auto p = absoluteEnv("XDG_PICTURES_DIR")) return *p;
    if (auto p = fromUserDirs("XDG_PICTURES_DIR")) return *p;
    return home() / "Pictures";
}

std::filesystem::path UserDirectories::music() {
    std::filesystem::path dir = home();
    if (auto p = absoluteEnv("XDG_MUSIC_DIR"))
        dir = *p;
    else if (auto q = fromUserDirs("XDG_MUSIC_DIR"))
        dir = *q;
    else
        dir = home() / "Music";
    std::error_code ec;
    // The error_code overload does not throw. An error counts as no directory, and home is
    // returned instead.
    return std::filesystem::is_directory(dir, ec) ? dir : home();
}

}  // namespace platform
