#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// One line per request or received file on the server's output, tab-separated and flushed at
// once: what, from which peer, which file or name, and where a file was kept. Peers choose
// these texts, so tabs, line breaks and other control characters are written escaped and
// every line stays one line.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out) : _out(out) {}

    void line(std::string_view what, const std::optional<std::string>& peer, const std::optional<std::string>& name,
              const std::optional<std::string>& keptAs = std::nullopt);

    // The escaped form of one field; an absent text is an empty field.
    static std::string field(const std::optional<std::string>& text);

private:
    std::ostream& _out;
};
