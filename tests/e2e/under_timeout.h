#pragma once

#include "tavoserve_process.h"

#include <memory>
#include <string>
#include <vector>

// Time a program under `timeout` has to end after its stop before it is killed: a sanitized
// build's leak check at exit takes a while.
inline constexpr int kGraceSeconds = 10;

// One of the real programs under `timeout`, so that none outlives a test that dies. In the
// foreground, `timeout` passes a stop on to the program alone; otherwise it signals its whole
// group as well, and a second SIGTERM can catch the program on its way out.
inline std::unique_ptr<TavoserveProcess> underTimeout(int seconds, const std::string& binary,
                                                      std::vector<std::string> args) {
    args.insert(args.begin(),
                {"--foreground", "--kill-after", std::to_string(kGraceSeconds), std::to_string(seconds), binary});
    return std::make_unique<TavoserveProcess>(TIMEOUT_BIN, args);
}
