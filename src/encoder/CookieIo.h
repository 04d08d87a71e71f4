#pragma once

#include <cstdint>
#include <cstdio>

// A stdio stream whose reads, writes, seeks and close go to four callbacks over caller memory.
// The callbacks take the portable shape (counts as int, offsets as 64-bit) so that the one
// system-specific call stays in openCookieStream.
struct CookieIo {
    int (*read)(void* cookie, char* dst, int count);
    int (*write)(void* cookie, const char* src, int count);
    // Returns the new position, or -1 when the seek is refused.
    std::int64_t (*seek)(void* cookie, std::int64_t offset, int whence);
    int (*close)(void* cookie);
};

// Opens a buffered read-write stream over `cookie`; null when the system cannot make one.
std::FILE* openCookieStream(void* cookie, const CookieIo& io);
