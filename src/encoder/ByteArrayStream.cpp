/*
 * Adapts a ByteArray to a stdio stream: four callbacks treat the cookie as the buffer and work at
 * its position, and openByteArrayStream hands them to openCookieStream.
 */
#include "encoder/ByteArrayStream.h"

#include "encoder/CookieIo.h"

#include <algorithm>

using platform::ByteArray;

namespace {
ByteArray& buffer(void* cookie) { return *static_cast<ByteArray*>(cookie); }
}  // namespace

int readba(void* cookie, char* dst, int count) {
    if (count <= 0) return 0;
    ByteArray& ba = buffer(cookie);
    // Clamped to what lies after the position, so a read at the end returns 0.
    auto n = std::min<std::size_t>(static_cast<std::size_t>(count), ba.bytesAvailable());
    ba.readRaw(dst, n);
    return static_cast<int>(n);
}

int writeba(void* cookie, const char* src, int count) {
    if (count <= 0) return 0;
    // Nothing may unwind into the C stdio frames that called us; a failed write is reported instead.
    try {
        buffer(cookie).writeRaw(src, static_cast<std::size_t>(count));
    } catch (...) {
        return -1;
    }
    return count;
}

std::int64_t seekba(void* cookie, std::int64_t offset, int whence) {
    ByteArray& ba = buffer(cookie);
    std::int64_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(ba.position()); break;
    case SEEK_END: base = static_cast<std::int64_t>(ba.length()); break;
    default: return -1;
    }
    std::int64_t pos;
    // Only an overflowing sum or a negative result is refused, and no upper bound is checked
    // against the length; e.g. length 10, SEEK_END with -4 gives 6.
    if (__builtin_add_overflow(base, offset, &pos) || pos < 0) return -1;
    ba.setPosition(static_cast<std::size_t>(pos));
    return pos;
}

int closeba(void* cookie) {
    buffer(cookie).setPosition(0);
    return 0;
}

std::FILE* openByteArrayStream(ByteArray& out) {
    // Static, so one table of callbacks serves every stream opened here.
    static constexpr CookieIo io{readba, writeba, seekba, closeba};
    return openCookieStream(&out, io);
}
