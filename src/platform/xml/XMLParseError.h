#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform {

// Text that is not well-formed XML, or that this parser refuses (undefined entities,
// nesting too deep). `offset` is the byte in the source where the fault was found.
class XMLParseError : public std::runtime_error {
public:
    XMLParseError(const std::string& what, std::size_t offset)
        : std::runtime_error("XML parser failure: " + what + " at offset " + std::to_string(offset)),
          offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

}  // namespace platform
