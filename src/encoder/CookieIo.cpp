#include "encoder/CookieIo.h"

#include <algorithm>
#include <climits>
#include <new>

#if defined(__GLIBC__)

namespace {

// fopencookie hands only the cookie to its callbacks, so the callbacks travel with it.
struct Binding {
    void* cookie;
    CookieIo io;
};

int clampCount(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

ssize_t readAdapter(void* c, char* buf, std::size_t size) {
    auto* b = static_cast<Binding*>(c);
    int n = b->io.read(b->cookie, buf, clampCount(size));
    return n < 0 ? -1 : n;
}

ssize_t writeAdapter(void* c, const char* buf, std::size_t size) {
    auto* b = static_cast<Binding*>(c);
    int n = b->io.write(b->cookie, buf, clampCount(size));
    // glibc reads a 0 from a write callback as an error as well.
    return n <= 0 && size > 0 ? -1 : n;
}

int seekAdapter(void* c, off64_t* offset, int whence) {
    auto* b = static_cast<Binding*>(c);
    std::int64_t pos = b->io.seek(b->cookie, *offset, whence);
    if (pos < 0) return -1;
    *offset = pos;
    return 0;
}

int closeAdapter(void* c) {
    auto* b = static_cast<Binding*>(c);
    int r = b->io.close(b->cookie);
    delete b;
    return r;
}

}  // namespace

std::FILE* openCookieStream(void* cookie, const CookieIo& io) {
    auto* binding = new (std::nothrow) Binding{cookie, io};
    if (!binding) return nullptr;
    cookie_io_functions_t fns{readAdapter, writeAdapter, seekAdapter, closeAdapter};
    std::FILE* f = fopencookie(binding, "r+", fns);
    if (!f) delete binding;
    return f;
}

#else

std::FILE* openCookieStream(void* cookie, const CookieIo& io) {
    // funopen takes the callbacks in their portable shape (fpos_t is the 64-bit offset there).
    return funopen(cookie, io.read, io.write, io.seek, io.close);
}

#endif
