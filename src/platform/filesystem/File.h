#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A path in the local file system, as a value. It may name a file that does not exist yet.
class File {
public:
    // A "file:" URL (percent-encoded, host empty or "localhost") or an absolute native path;
    // anything else throws std::invalid_argument.
    explicit File(std::string_view urlOrPath);

    // The application's own writable directory, created when it is first asked for. It is
    // $XDG_DATA_HOME/tavolex, or ~/.local/share/tavolex, unless the host set another.
    static File applicationStorageDirectory();
    // Called by the host for --data-dir.
    static void setApplicationStorageDirectory(const std::filesystem::path& dir);

    // `relative` taken from this directory; "." and ".." are resolved.
    File resolvePath(std::string_view relative) const;
    // The directory that holds this path (the root is its own parent).
    File parent() const;
    bool exists() const;
    bool isDirectory() const;
    // The last component of the path.
    std::string name() const;
    // The text of the name after its last dot; none when the name has no dot.
    std::optional<std::string> extension() const;
    // The "file:" URL of the path, every byte but unreserved characters and "/" percent-encoded.
    std::string url() const;
    const std::string& nativePath() const { return path_; }
    // Throws IOError when the file does not exist, is a directory or cannot be removed.
    void deleteFile() const;
    // Renames this file to `destination` in one step; with `overwrite` an existing file
    // there is replaced, otherwise its existence throws IOError.
    void moveTo(const File& destination, bool overwrite) const;

    bool operator==(const File&) const = default;

private:
    struct Normalised {};
    File(std::filesystem::path path, Normalised);

    std::string path_;
};

}  // namespace platform
