/*
 * Turns URLs and native paths into normalised absolute paths held as strings, and implements path
 * queries and file operations on them with std::filesystem and POSIX calls. Two process-wide
 * settings, the storage directory override and the installed file picker, live in function-local
 * statics that the static methods read and write.
 */
#include "platform/filesystem/File.h"

#include "platform/filesystem/FilePicker.h"
#include "platform/filesystem/IOError.h"
#include "platform/utils/IllegalOperationError.h"
#include "platform/filesystem/UserDirectories.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

std::filesystem::path& storageOverride() {
    static std::filesystem::path dir;
    return dir;
}

FilePicker*& installedPicker() {
    static FilePicker* picker = nullptr;
    return picker;
}

std::filesystem::path defaultStorage() { return UserDirectories::dataHome() / "tavolex"; }

// Each '%' must be followed by two hex digits: "a%20b" gives "a b", while a trailing "%4" throws.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        unsigned char byte = 0;
        const char* hex = s.data() + i + 1;
        if (i + 2 >= s.size() || std::from_chars(hex, hex + 2, byte, 16).ptr != hex + 2) {
            throw std::invalid_argument("malformed percent-encoding in file URL");
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

std::filesystem::path pathFromUrlOrPath(std::string_view s) {
    std::string path;
    if (s.substr(0, 5) == "file:") {
        std::string_view rest = s.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            std::size_t slash = rest.find('/');
            std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") throw std::invalid_argument("file URL names another host");
            rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        }
        path = percentDecode(rest);
    } else {
        path = s;
    }
    if (path.empty() || path.front() != '/') throw std::invalid_argument("not an absolute path: \"" + path + "\"");
    // Checked after decoding, so an encoded %00 is refused as well.
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("NUL in a path");
    return std::filesystem::path(path).lexically_normal();
}

// lexically_normal keeps a trailing slash, so "/a/b/" is cut to "/a/b"; the root "/" stays as it
// is.
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

File::File(std::string_view urlOrPath) : File(pathFromUrlOrPath(urlOrPath), Normalised{}) {}

File::File(std::filesystem::path path, Normalised) : path_(withoutTrailingSlash(path.string())) {}

File File::applicationStorageDirectory() {
    File dir((storageOverride().empty() ? defaultStorage() : storageOverride()).lexically_normal(), Normalised{});
    // A directory that cannot be made shows up as an IOError when a file in it is opened.
    std::error_code ec;
    std::filesystem::create_directories(dir.path_, ec);
    return dir;
}

void File::setApplicationStorageDirectory(const std::filesystem::path& dir) {
    // Made absolute against the working directory at the time of the call.
    storageOverride() = std::filesystem::absolute(dir).lexically_normal();
}

void File::setFilePicker(FilePicker* picker) { installedPicker() = picker; }

FilePicker* File::filePicker() { return installedPicker(); }

void File::browseForOpenMultiple(const std::string& title, const std::vector<FileFilter>& filters) {
    FilePicker* picker = installedPicker();
    if (!picker) throw IllegalOperationError("this device has no file browser");
    // Only one browser may be open at a time: the picker's own state decides, so a second call
    // throws before open.
    if (picker->isOpen()) throw IllegalOperationError("another file browser is open");
    picker->open(*this, title, filters);
}

File File::resolvePath(std::string_view relative) const {
    if (relative.find('\0') != std::string_view::npos) throw std::invalid_argument("NUL in a path");
    // As with std::filesystem's operator/, an absolute `relative` replaces this path: from "/d",
    // "sub/../a.txt" gives "/d/a.txt" and "/x" gives "/x".
    return File((std::filesystem::path(path_) / std::filesystem::path(relative)).lexically_normal(), Normalised{});
}

File File::parent() const { return File(std::filesystem::path(path_).parent_path(), Normalised{}); }

bool File::exists() const {
    std::error_code ec;
    // The error_code overload returns false on any error instead of throwing.
    return std::filesystem::exists(path_, ec);
}

bool File::isDirectory() const {
    std::error_code ec;
    return std::filesystem::is_directory(path_, ec);
}

std::string File::name() const { return std::filesystem::path(path_).filename().string(); }

std::optional<std::string> File::extension() const {
    std::string n = name();
    std::size_t dot = n.rfind('.');
    // For "a.tar.gz" this gives "gz", for ".profile" "profile", and for "a." an empty string
    // rather than none.
    if (dot == std::string::npos) return std::nullopt;
    return n.substr(dot + 1);
}

std::string File::url() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path_) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble, then low: a space (32) becomes "%20", and each byte of a multibyte
            // character is encoded on its own, which the URL constructor decodes back.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void File::deleteFile() const {
    if (isDirectory()) throw IOError("cannot delete " + path_ + ": it is a directory");
    if (::unlink(path_.c_str()) != 0) throw IOError("cannot delete " + path_ + ": " + std::strerror(errno));
}

void File::moveTo(const File& destination, bool overwrite) const {
    if (!overwrite && destination.exists()) throw IOError("cannot move to " + destination.path_ + ": it exists");
    // POSIX rename replaces an existing destination, which is what overwrite relies on; it fails
    // across file systems, and that failure surfaces as IOError.
    if (::rename(path_.c_str(), destination.path_.c_str()) != 0) {
        throw IOError("cannot move " + path_ + " to " + destination.path_ + ": " + std::strerror(errno));
    }
}

}  // namespace platform
