#pragma once

#include "platform/utils/ByteArray.h"

#include <cstdint>
#include <cstdio>

// The four callbacks of a stream over a ByteArray (the cookie). The stream's file position is
// the buffer's own position: every callback works at it and moves it.

// Copies up to `count` bytes from the position on; returns how many (0 at the end or for count <= 0).
int readba(void* cookie, char* dst, int count);
// Writes at the position, overwriting and growing as needed; returns count (0 for count <= 0,
// -1 when the buffer cannot grow).
int writeba(void* cookie, const char* src, int count);
// whence 0: from the start, 1: from the position, 2: from the end. Returns the new position;
// -1, leaving the position alone, for another whence or a position before the start.
std::int64_t seekba(void* cookie, std::int64_t offset, int whence);
// Rewinds the buffer to position 0; the buffer itself stays the caller's.
int closeba(void* cookie);

// A buffered read-write stream over `out` made of the four callbacks; null if none can be opened.
std::FILE* openByteArrayStream(platform::ByteArray& out);
