#include "RequestLog.h"

#include <cstdio>

void RequestLog::line(std::string_view what, const std::optional<std::string>& peer,
                      const std::optional<std::string>& name, const std::optional<std::string>& keptAs) {
    _out << what << '\t' << field(peer) << '\t' << field(name);
    if (keptAs) _out << '\t' << field(keptAs);
    _out << '\n' << std::flush;
}

namespace {
// The escaped form of one byte.
std::string_view escaped(unsigned char c, char (&hex)[5]) {
    switch (c) {
        case '\\': return "\\\\";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        default:
            if (c < 0x20 || c == 0x7f) {
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                return {hex, 4};
            }
            hex[0] = char(c);
            return {hex, 1};
    }
}
}  // namespace

std::string RequestLog::field(const std::optional<std::string>& text) {
    std::string out;
    if (!text) return out;
    char hex[5];
    // Escaped only as far as the field is written, so a name of any length costs the same.
    for (unsigned char c : *text) {
        auto piece = escaped(c, hex);
        if (out.size() + piece.size() > kMaxFieldBytes) {
            // Not in the middle of a character: a continuation byte next means one was begun.
            auto continuation = [](char b) { return (static_cast<unsigned char>(b) & 0xc0) == 0x80; };
            if ((c & 0xc0) == 0x80) {
                while (!out.empty() && continuation(out.back())) out.pop_back();
                if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xc0) out.pop_back();
            }
            out += kCut;
            break;
        }
        out += piece;
    }
    return out;
}
