#pragma once

#include "platform/utils/ByteArray.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

// The folder where received files are kept. A sender chooses the file's name, so it is
// reduced to a safe one first: no folder parts, only letters, digits, ".", "_" and "-", no
// leading dot. An existing file is never replaced: the new one gets a numbered suffix, found
// from where the last file of that name left off. The folder holds at most its limit, and
// never fills the disk beyond a floor of free space.
class Inbox {
public:
    static constexpr std::uintmax_t kDefaultLimit = std::uintmax_t(4) << 30;
    static constexpr std::uintmax_t kFreeSpaceFloor = std::uintmax_t(256) << 20;

    // Creates the folder when it is missing, and counts what it holds already; throws
    // std::filesystem::filesystem_error.
    explicit Inbox(std::filesystem::path dir, std::uintmax_t limit = kDefaultLimit);

    const std::filesystem::path& dir() const { return _dir; }

    // Whether a file of `size` bytes fits within the limit and above the floor.
    bool admits(std::uintmax_t size) const;
    // Writes `bytes` under a safe form of `fileName` and returns the name it got; throws
    // platform::IOError when the file cannot be written.
    std::string keep(const std::optional<std::string>& fileName, const platform::ByteArray& bytes);

    static std::string safeName(const std::optional<std::string>& fileName);

private:
    std::filesystem::path _dir;
    std::uintmax_t _limit;
    std::uintmax_t _used = 0;
    // Per safe name, the next suffix to try.
    std::unordered_map<std::string, int> _nextSuffix;
};
