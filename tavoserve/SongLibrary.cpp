#include "SongLibrary.h"

#include "platform/xml/XMLNodeType.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {
bool isMp3(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mp3";
}
}  // namespace

SongLibrary::SongLibrary(std::optional<std::filesystem::path> dir) {
    if (dir) _dir = std::filesystem::absolute(*dir);
}

void SongLibrary::request(Answer answer) {
    _waiting.push_back(std::move(answer));
    scan();
    answerWaiting();
}

bool SongLibrary::play(const std::string& file) {
    if (!_lastList.count(file)) return false;
    auto it = _songs.find(file);
    if (it != _songs.end()) it->second->setPlayed(it->second->played() + 1);
    return true;
}

void SongLibrary::scan() {
    std::set<std::string> found;
    if (_dir) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(*_dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && isMp3(it->path())) found.insert(it->path().string());
        }
    }
    std::erase_if(_songs, [&](const auto& song) { return !found.count(song.first); });
    for (const auto& path : found) {
        if (_songs.count(path)) continue;
        auto song = std::make_shared<MusicItem>(true);
        song->setFile(platform::File(path));
        song->addEventListener(platform::Event::COMPLETE, this, &SongLibrary::songLoaded);
        _songs.emplace(path, song);
        song->checkMetadata();
    }
}

void SongLibrary::songLoaded(platform::Event&) { answerWaiting(); }

void SongLibrary::answerWaiting() {
    if (_waiting.empty()) return;
    if (std::any_of(_songs.begin(), _songs.end(), [](const auto& song) { return song.second->loading(); })) return;
    std::string list = writeList();
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto& answer : waiting) answer(list);
}

std::string SongLibrary::writeList() {
    // Compact: the phone takes every child node of the list for a song.
    auto list = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "songs");
    _lastList.clear();
    for (const auto& [path, song] : _songs) {
        list->appendChild(song->toXML());
        _lastList.insert(path);
    }
    return list->toString();
}
