#pragma once

#include <string>

namespace platform {

// The HTTP methods a URLRequest can use.
struct URLRequestMethod {
    static inline const std::string GET = "GET";
    static inline const std::string POST = "POST";
};

}  // namespace platform
