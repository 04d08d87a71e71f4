#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Named text values sent as a form, in the order they were first set.
class URLVariables {
public:
    // Replaces the value of an existing name, or adds the name at the end.
    void set(const std::string& name, std::string value);

    // application/x-www-form-urlencoded: name=value pairs joined by "&", every byte but
    // letters, digits and "-._~" percent-encoded.
    std::string toString() const;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace platform
