#pragma once

#include <string>

namespace platform {

// Settings given on the command line that parts of the runtime read later (the data
// directory goes to File). Empty means "not given": each reader falls back to its own default.
struct RuntimeOptions {
    std::string interfaceAddress;  // the network interface the peer group is pinned to
    std::string configFile;        // outside configuration (relay credentials and the like)
    std::string picturesDir;       // where kept photos go

    static RuntimeOptions& get();
};

}  // namespace platform
