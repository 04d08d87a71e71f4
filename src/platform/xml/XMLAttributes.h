#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The attributes of an element: names mapped to values, kept in the order they were first set.
class XMLAttributes {
public:
    using Entry = std::pair<std::string, std::string>;

    // The value, or none when the element has no attribute of that name.
    std::optional<std::string> get(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != entries_.end(); }
    // Replaces the value in place, or appends a new attribute; the name must be an XML name.
    void set(std::string name, std::string value);
    bool remove(std::string_view name);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    bool operator==(const XMLAttributes&) const = default;

private:
    friend class XMLDocument;  // the parser appends names it has already checked

    std::vector<Entry>::const_iterator find(std::string_view name) const;

    std::vector<Entry> entries_;
};

}  // namespace platform
