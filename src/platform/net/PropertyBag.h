#pragma once

#include "platform/net/PropertyValue.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>

namespace platform {

// A record as it travels through a peer group: named values, ordered by name. Only the
// names and values cross the wire; a receiver learns the record's kind from its values.
class PropertyBag {
public:
    using Map = std::map<std::string, PropertyValue>;

    PropertyBag() = default;
    PropertyBag(std::initializer_list<Map::value_type> values) : values_(values) {}

    void set(const std::string& name, PropertyValue value) { values_.insert_or_assign(name, std::move(value)); }
    // A missing name reads as the absent value.
    const PropertyValue& get(const std::string& name) const {
        static const PropertyValue absent;
        auto it = values_.find(name);
        return it == values_.end() ? absent : it->second;
    }
    bool has(const std::string& name) const { return values_.count(name) != 0; }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }

    bool operator==(const PropertyBag&) const = default;

private:
    Map values_;
};

}  // namespace platform
