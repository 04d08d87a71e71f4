#pragma once

#include "platform/utils/ByteArray.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The folder where received files are kept. A sender chooses the file's name, so it is
// reduced to a safe one first: no folder parts, only letters, digits, ".", "_" and "-", no
// leading dot. An existing file is never replaced: the new one gets a numbered suffix.
class Inbox {
public:
    // Creates the folder when it is missing; throws std::filesystem::filesystem_error.
    explicit Inbox(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return _dir; }

    // Writes `bytes` under a safe form of `fileName` and returns the name it got; throws
    // platform::IOError when the file cannot be written.
    std::string keep(const std::optional<std::string>& fileName, const platform::ByteArray& bytes) const;

    static std::string safeName(const std::optional<std::string>& fileName);

private:
    std::filesystem::path _dir;
};
