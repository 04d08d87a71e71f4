#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Named text values sent as a form, in the order they were first set.
class URLVariables {
public:
    // Replaces the value of an existing name, or adds the name at the end.
    void set(const std::string& name, std::string value);
    std::optional<std::string> get(const std::string& name) const;
    std::size_t size() const { return values_.size(); }

    // application/x-www-form-urlencoded: name=value pairs joined by "&", every byte but
    // letters, digits and "-._~" percent-encoded.
    std::string toString() const;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace platform
