/*
 * Stores received files in one folder under a size limit: the constructor sums what the folder
 * already holds, admits checks a new size against that limit and the disk's free space, and keep
 * writes the bytes under a cleaned, unused name and adds their size. keep itself checks no limit.
 */
#include "Inbox.h"

#include "platform/filesystem/IOError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {
constexpr std::size_t kMaxNameBytes = 120;
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr int kMaxSuffix = 100000;

// Only ASCII letters, digits, dot, underscore and hyphen pass; every other byte, each byte of a
// multibyte character included, becomes '_'.
bool safeChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The name without and with its extension (from the last dot on, when short).
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    auto dot = name.rfind('.');
    // A dot at the start or an extension over 16 bytes counts as none: ".profile" and
    // "a.verylongextension1" keep their whole name as stem.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}
}  // namespace

Inbox::Inbox(std::filesystem::path dir, std::uintmax_t limit) : _dir(std::move(dir)), _limit(limit) {
    std::filesystem::create_directories(_dir);
    for (const auto& entry : std::filesystem::directory_iterator(_dir)) {
        std::error_code ec;
        if (entry.is_regular_file(ec)) _used += entry.file_size(ec);
    }
}

bool Inbox::admits(std::uintmax_t size) const {
    // Written as _used > _limit - size so no sum can overflow; size > _limit is tested first so
    // the subtraction cannot wrap.
    if (size > _limit || _used > _limit - size) return false;
    std::error_code ec;
    auto space = std::filesystem::space(_dir, ec);
    // A failed space query refuses the file; otherwise at least kFreeSpaceFloor bytes must stay
    // free after it.
    return !ec && space.available >= size && space.available - size >= kFreeSpaceFloor;
}

std::string Inbox::safeName(const std::optional<std::string>& fileName) {
    std::string_view base = fileName ? std::string_view(*fileName) : std::string_view();
    // The last path part; memrchr, since a name may be megabytes long.
    for (char separator : {'/', '\\'}) {
        if (base.empty()) break;
        if (auto* at = static_cast<const char*>(::memrchr(base.data(), separator, base.size())))
            base.remove_prefix(std::size_t(at - base.data()) + 1);
    }
    // Cut first, so a name of any length costs no more than a short one.
    std::string name(base.substr(0, kMaxNameBytes));
    if (base.size() > kMaxNameBytes) {
        // A name over 120 bytes keeps its extension, found in its last 17 bytes: a 200-byte name
        // ending ".jpeg" becomes its first 115 bytes plus ".jpeg", 120 in all.
        auto [stem, ext] = splitExtension(std::string(base.substr(base.size() - std::min(base.size(), kMaxExtensionBytes + 1))));
        name = std::string(base.substr(0, kMaxNameBytes - (ext.empty() ? 0 : ext.size()))) + ext;
    }
    for (char& c : name)
        if (!safeChar(static_cast<unsigned char>(c))) c = '_';
    // A leading dot would hide the file, and "." or ".." would name a folder.
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? "file" : name;
}

std::string Inbox::keep(const std::optional<std::string>& fileName, const platform::ByteArray& bytes) {
    std::string name = safeName(fileName);
    auto [stem, ext] = splitExtension(name);
    // The first suffix not yet tried for this name, starting at 0: with "photo.jpg" taken, the
    // next is "photo-1.jpg".
    int& next = _nextSuffix[name];
    for (int n = next; n < kMaxSuffix; ++n) {
        std::string candidate = n == 0 ? name : stem + "-" + std::to_string(n) + ext;
        std::string path = (_dir / candidate).string();
        // O_EXCL never replaces a file and, with O_NOFOLLOW, never writes through a link.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw platform::IOError("cannot create " + path + ": " + std::strerror(errno));
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.length();
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            // A failed write removes the partly written file before throwing, so no truncated copy
            // keeps the name.
            if (w <= 0) {
                std::string why = std::strerror(errno);
                ::close(fd);
                ::unlink(path.c_str());
                throw platform::IOError("cannot write " + path + ": " + why);
            }
            p += w;
            left -= std::size_t(w);
        }
        if (::close(fd) != 0) throw platform::IOError("cannot write " + path + ": " + std::strerror(errno));
        // Later files of the same name start after this one.
        next = n + 1;
        _used += bytes.length();
        return candidate;
    }
    throw platform::IOError("no free name for " + name + " in " + _dir.string());
}
