#pragma once

#include <stdexcept>

namespace platform {

// Reading past the end of a ByteArray.
class EOFError : public std::runtime_error {
public:
    EOFError() : std::runtime_error("End of file was encountered.") {}
};

}  // namespace platform
