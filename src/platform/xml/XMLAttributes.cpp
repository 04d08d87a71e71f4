/*
 * Stores attributes as an ordered vector searched linearly by name; set validates the name, and
 * every method looks names up through find.
 */
#include "platform/xml/XMLAttributes.h"

#include "platform/xml/XMLNode.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

std::vector<XMLAttributes::Entry>::const_iterator XMLAttributes::find(std::string_view name) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
}

std::optional<std::string> XMLAttributes::get(std::string_view name) const {
    auto it = find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void XMLAttributes::set(std::string name, std::string value) {
    // Checked before lookup, so an invalid name is never stored.
    if (!XMLNode::isName(name)) throw std::invalid_argument("not an XML attribute name: \"" + name + "\"");
    auto it = find(name);
    if (it != entries_.end()) {
        // find returns a const_iterator, so the entry is written through its index.
        entries_[static_cast<std::size_t>(it - entries_.begin())].second = std::move(value);
    } else {
        entries_.emplace_back(std::move(name), std::move(value));
    }
}

bool XMLAttributes::remove(std::string_view name) {
    auto it = find(name);
    if (it == entries_.end()) return false;
    // Erasing keeps the remaining attributes in their order.
    entries_.erase(it);
    return true;
}

}  // namespace platform
