/*
 * Decides whether a file name fits a filter's semicolon-separated patterns, ignoring ASCII letter
 * case, with endsWithFolded comparing a name's tail against one pattern.
 */
#include "platform/filesystem/FileFilter.h"

namespace platform {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool endsWithFolded(std::string_view name, std::string_view suffix) {
    if (suffix.size() > name.size()) return false;
    // Drops the head so that name and suffix line up: for "Song.MP3" and ".mp3", only ".MP3" is
    // left to compare.
    name.remove_prefix(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (lower(name[i]) != lower(suffix[i])) return false;
    return true;
}

}  // namespace

bool FileFilter::matches(std::string_view fileName) const {
    std::string_view rest = extension_;
    while (!rest.empty()) {
        std::size_t end = rest.find(';');
        std::string_view pattern = rest.substr(0, end);
        // The last piece has no ';', so rest becomes empty and the loop ends after it. An empty
        // piece from ";;" fails every check below and is skipped.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
        while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
        if (pattern == "*" || pattern == "*.*") return true;
        // "*.mp3" matches "song.mp3", never the bare ".mp3".
        if (pattern.substr(0, 1) == "*" && pattern.size() > 1) {
            std::string_view suffix = pattern.substr(1);
            if (fileName.size() > suffix.size() && endsWithFolded(fileName, suffix)) return true;
        } else if (!pattern.empty() && fileName.size() == pattern.size() && endsWithFolded(fileName, pattern)) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
