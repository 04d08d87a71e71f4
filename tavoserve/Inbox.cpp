#include "Inbox.h"

#include "platform/filesystem/IOError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kMaxNameBytes = 120;
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr int kMaxSuffix = 100000;

bool safeChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The name without and with its extension (from the last dot on, when short).
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}
}  // namespace

Inbox::Inbox(std::filesystem::path dir) : _dir(std::move(dir)) { std::filesystem::create_directories(_dir); }

std::string Inbox::safeName(const std::optional<std::string>& fileName) {
    std::string base = fileName.value_or("");
    auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    std::string name;
    for (unsigned char c : base) name += safeChar(c) ? char(c) : '_';
    // A leading dot would hide the file, and "." or ".." would name a folder.
    name.erase(0, name.find_first_not_of('.'));
    if (name.size() > kMaxNameBytes) {
        auto [stem, ext] = splitExtension(name);
        name = stem.substr(0, kMaxNameBytes - ext.size()) + ext;
    }
    return name.empty() ? "file" : name;
}

std::string Inbox::keep(const std::optional<std::string>& fileName, const platform::ByteArray& bytes) const {
    std::string name = safeName(fileName);
    auto [stem, ext] = splitExtension(name);
    for (int n = 0; n < kMaxSuffix; ++n) {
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
        return candidate;
    }
    throw platform::IOError("no free name for " + name + " in " + _dir.string());
}
