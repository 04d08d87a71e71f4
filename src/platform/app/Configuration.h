#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// Settings from outside the program (relay address, credentials and the like), read from a
// TOML file. Values are looked up by dotted key ("relay.url"). Problems with the file are
// said once on standard error, naming keys and never their values, since some are secrets.
class Configuration {
public:
    // The file given on the command line; an empty path means the default file.
    static void setFile(std::filesystem::path file);
    // $XDG_CONFIG_HOME/tavolex/tavolex.conf
    static std::filesystem::path defaultFile();
    // The settings of the file set (or the default), read at first use after setFile.
    static const Configuration& current();

    // Reads `file`. A missing default file is no configuration at all; a missing file that
    // was asked for, an unreadable one or one that is not valid TOML is said on standard
    // error and gives an empty configuration.
    static Configuration read(const std::filesystem::path& file, bool askedFor);

    // The text at `key`, none when absent; a value of another type is said once and ignored.
    std::optional<std::string> text(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    bool empty() const { return values_.empty(); }

private:
    // A value that is neither text nor a flag; only its presence matters.
    struct Other {};
    using Value = std::variant<Other, std::string, bool>;

    template <class T>
    std::optional<T> lookup(std::string_view key, const char* kind) const;

    std::string file_;
    std::map<std::string, Value, std::less<>> values_;
    mutable std::set<std::string, std::less<>> reported_;
};

}  // namespace platform
