#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A UI script that cannot go on: "file:line: reason" (without a line when the file as a
// whole is at fault).
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& file, int line, const std::string& reason)
        : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason),
          line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

}  // namespace platform
