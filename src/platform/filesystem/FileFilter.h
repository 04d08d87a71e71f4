#pragma once

#include <string>
#include <string_view>

namespace platform {

// A kind of file a browser offers: a description for people and patterns such as
// "*.mp3;*.m4a". A pattern matches a name's end without regard to case ("X.MP3" is an mp3).
class FileFilter {
public:
    FileFilter(std::string description, std::string extension)
        : description_(std::move(description)), extension_(std::move(extension)) {}

    const std::string& description() const { return description_; }
    const std::string& extension() const { return extension_; }

    bool matches(std::string_view fileName) const;

private:
    std::string description_;
    std::string extension_;
};

}  // namespace platform
