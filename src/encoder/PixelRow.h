#pragma once

#include <cstddef>
#include <cstdint>

// Packs a row of `width` ARGB pixels (4 bytes each, alpha first) in place into RGB: pixel k's
// red, green and blue move to bytes 3k, 3k+1, 3k+2. Bytes from 3 x width on are left as they were.
void argbRowToRgb(std::uint8_t* row, std::size_t width);
