#include "SoundLibrary.h"

#include "platform/xml/XMLNode.h"
#include "platform/xml/XMLNodeType.h"

#include <system_error>

std::string SoundLibrary::list() {
    _lastList.clear();
    if (_dir) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(*_dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError)) _lastList.insert(it->path().filename().string());
        }
    }
    auto root = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "sounds");
    for (const auto& name : _lastList) {
        auto sound = platform::XMLNode::create(platform::XMLNodeType::ELEMENT_NODE, "sound");
        sound->attributes().set("file", name);
        root->appendChild(sound);
    }
    return root->toString();
}
