#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// One line per request or received file on the server's output, tab-separated and flushed at
// once: what, from which peer, which file or name, and where a file was kept. Peers choose
// these texts, so tabs, line breaks and other control characters are written escaped, every
// line stays one line, and each field is cut after kMaxFieldBytes (marked with kCut), so a
// line stays under 1 KiB.
class RequestLog {
public:
    static constexpr std::size_t kMaxFieldBytes = 240;
    static constexpr std::string_view kCut = "[...]";

    explicit RequestLog(std::ostream& out) : _out(out) {}

    void line(std::string_view what, const std::optional<std::string>& peer, const std::optional<std::string>& name,
              const std::optional<std::string>& keptAs = std::nullopt);

    // The escaped form of one field; an absent text is an empty field.
    static std::string field(const std::optional<std::string>& text);

private:
    std::ostream& _out;
};
