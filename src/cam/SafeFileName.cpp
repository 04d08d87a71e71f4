/*
 * Maps a name byte by byte into one file-name component, then clears leading dots and trims it to
 * MAX_BYTES.
 */
#include "cam/SafeFileName.h"

std::string SafeFileName::from(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        safe += (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) ? '_' : ch;
    }
    for (char& ch : safe) {
        // Stops at the first byte that is not a dot, so "..x.y" becomes "__x.y".
        if (ch != '.') break;
        ch = '_';
    }
    if (safe.size() > MAX_BYTES) {
        std::size_t cut = MAX_BYTES;
        // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
        safe.resize(cut);
    }
    return safe.empty() ? "_" : safe;
}
