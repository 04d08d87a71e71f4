#include "RequestLog.h"

#include <cstdio>

void RequestLog::line(std::string_view what, const std::optional<std::string>& peer,
                      const std::optional<std::string>& name, const std::optional<std::string>& keptAs) {
    _out << what << '\t' << field(peer) << '\t' << field(name);
    if (keptAs) _out << '\t' << field(keptAs);
    _out << '\n' << std::flush;
}

std::string RequestLog::field(const std::optional<std::string>& text) {
    std::string out;
    if (!text) return out;
    for (unsigned char c : *text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    out += hex;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}
