#pragma once

#include "platform/net/URLRequestMethod.h"
#include "platform/net/URLVariables.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {

// What a URLLoader fetches: the address, the method and the form to send. The form is
// shared, not copied: a loader encodes it as it stands when that loader starts.
struct URLRequest {
    explicit URLRequest(std::string address = {}) : url(std::move(address)) {}

    std::string url;
    std::string method = URLRequestMethod::GET;
    std::shared_ptr<const URLVariables> data;
};

}  // namespace platform
