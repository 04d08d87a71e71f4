/*
 * Lists the sound folder's audio files as an XML sound-board list. Each `request` reads the folder
 * again on `_scanner`, sorts the names there, and builds the XML back on the caller's side. The
 * names of the list that was sent are kept, so `contains` and `pathOf` answer for that list.
 */
#include "SoundLibrary.h"

#include "platform/core/EventLoop.h"
#include "platform/xml/XMLNode.h"
#include "platform/xml/XMLNodeType.h"

#include <algorithm>
#include <strings.h>

const std::set<std::string>& SoundLibrary::extensions() {
    static const std::set<std::string> audio{".mp3", ".ogg", ".oga", ".opus", ".wav", ".flac"};
    return audio;
}

SoundLibrary::SoundLibrary(std::optional<std::filesystem::path> dir) {
    if (dir) _dir = std::filesystem::absolute(*dir);
}

// Without a folder the file name comes back alone, since `""` joined with a name gives the name.
std::filesystem::path SoundLibrary::pathOf(const std::string& file) const { return _dir.value_or("") / file; }

void SoundLibrary::request(Answer answer) {
    std::weak_ptr<void> life = lifeToken();
    auto finish = [this, life, answer = std::move(answer)](const std::vector<std::string>& names) {
        if (life.expired()) return;
        // The names are stored before the answer goes out, so `contains` matches what the phone
        // receives.
        listed(names);
        auto root = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "sounds");
        for (const auto& name : names) {
            auto sound = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "sound");
            sound->attributes().set("file", name);
            root->appendChild(sound);
        }
        answer(root->toString());
    };
    if (!_dir) {
        platform::EventLoop::current().post([finish] { finish({}); });
        return;
    }
    // A `MediaFolder` is built for each request from the fixed extension set.
    _scanner.run([folder = MediaFolder(*_dir, extensions()), finish] {
        std::vector<std::string> names;
        for (const auto& entry : folder.list()) names.push_back(std::filesystem::path(entry.path).filename().string());
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            int c = strcasecmp(a.c_str(), b.c_str());
            // Names equal in any case are ordered byte by byte, e.g. "A.wav" comes before "a.wav",
            // so the order is total.
            return c != 0 ? c < 0 : a < b;
        });
        return [finish, names = std::move(names)] { finish(names); };
    });
}

void SoundLibrary::listed(const std::vector<std::string>& names) { _lastList = {names.begin(), names.end()}; }
