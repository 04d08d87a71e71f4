#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/filesystem/FileFilter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FilePicker;

// A path in the local file system, as a value. It may name a file that does not exist yet.
// It is also the object a file browser reports to: copies share the path, never listeners.
class File : public EventDispatcher, public std::enable_shared_from_this<File> {
public:
    // A file object without a path yet, as a browser is opened from.
    File() = default;
    // A "file:" URL (percent-encoded, host empty or "localhost") or an absolute native path;
    // anything else throws std::invalid_argument.
    explicit File(std::string_view urlOrPath);
    File(const File& other) : EventDispatcher(), std::enable_shared_from_this<File>(), path_(other.path_) {}
    File(File&& other) noexcept : EventDispatcher(), std::enable_shared_from_this<File>(), path_(std::move(other.path_)) {}
    File& operator=(const File& other) {
        path_ = other.path_;
        return *this;
    }
    File& operator=(File&& other) noexcept {
        path_ = std::move(other.path_);
        return *this;
    }
    ~File() override = default;

    // Opens the device's file browser for picking several files that match one of `filters`.
    // The choice arrives later on this object as FileListEvent::SELECT_MULTIPLE, a cancel as
    // Event::CANCEL. While a browser is open, or when the device has none, it throws
    // IllegalOperationError. A file object owned by a shared_ptr is kept alive until then.
    void browseForOpenMultiple(const std::string& title, const std::vector<FileFilter>& filters = {});
    // The device's browser, installed by the host; nullptr removes it.
    static void setFilePicker(FilePicker* picker);
    static FilePicker* filePicker();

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

    bool operator==(const File& other) const { return path_ == other.path_; }

private:
    struct Normalised {};
    File(std::filesystem::path path, Normalised);

    std::string path_;
};

}  // namespace platform
