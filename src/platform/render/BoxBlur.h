#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The runtime's blur on one 8-bit plane: repeated box passes, horizontal then vertical.
// Keeps its scratch rows between calls, so blurring the same sizes again allocates nothing.
class BoxBlur {
public:
    // Blurs `w` x `h` bytes in place, `passes` times with a box of radius `rx` across and
    // `ry` down; beyond the edges the plane reads as `outside`.
    void apply(std::uint8_t* plane, int w, int h, int rx, int ry, int passes, std::uint8_t outside);

private:
    void blurRows(std::uint8_t* plane, int w, int h, int r, std::uint8_t outside);
    void blurColumns(std::uint8_t* plane, int w, int h, int r, std::uint8_t outside);

    std::vector<std::uint8_t> line_;
    std::vector<std::uint8_t> copy_;
    std::vector<std::uint32_t> sums_;
};

}  // namespace platform
