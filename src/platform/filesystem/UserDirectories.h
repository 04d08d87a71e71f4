#pragma once

#include <filesystem>

namespace platform {

// The user's standard folders, found as the XDG base-directory and user-dirs conventions say.
class UserDirectories {
public:
    // $HOME, or the password database's entry when it is unset or relative.
    static std::filesystem::path home();
    // $XDG_CONFIG_HOME when absolute, otherwise ~/.config.
    static std::filesystem::path configHome();
    // $XDG_DATA_HOME when absolute, otherwise ~/.local/share.
    static std::filesystem::path dataHome();
    // XDG_PICTURES_DIR from the environment or from user-dirs.dirs, otherwise ~/Pictures.
    static std::filesystem::path pictures();
    // XDG_MUSIC_DIR from the environment or from user-dirs.dirs, otherwise ~/Music; the home
    // folder when that folder does not exist.
    static std::filesystem::path music();
};

}  // namespace platform
