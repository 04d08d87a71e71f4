#pragma once

#include <cstddef>
#include <cstdint>

// Packs a row of `width` ARGB pixels (4 bytes each, alpha first) into RGB: pixel k's red, green
// and blue go to bytes 3k, 3k+1, 3k+2 of `rgb`. `rgb` may be `argb` itself, packing in place;
// bytes from 3 x width on are left as they were.
void argbRowToRgb(const std::uint8_t* argb, std::uint8_t* rgb, std::size_t width);
