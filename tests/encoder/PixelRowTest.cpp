#include "encoder/PixelRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Every width up to a few vector steps, so that the wide path, its tail and the byte loop meet;
// in place and from one buffer into another.
TEST(PixelRow, PacksRgbAndLeavesTheTailAlone) {
    for (std::size_t width = 0; width <= 70; ++width) {
        std::vector<std::uint8_t> row(width * 4);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 37 + 11);
        std::vector<std::uint8_t> expected = row;
        for (std::size_t k = 0; k < width; ++k)
            for (int c = 0; c < 3; ++c) expected[3 * k + c] = row[4 * k + 1 + c];

        std::vector<std::uint8_t> into(row.size(), 0xA5), expectedInto(row.size(), 0xA5);
        std::copy_n(expected.begin(), width * 3, expectedInto.begin());
        argbRowToRgb(row.data(), into.data(), width);
        EXPECT_EQ(into, expectedInto) << "width " << width;

        argbRowToRgb(row.data(), row.data(), width);
        EXPECT_EQ(row, expected) << "width " << width;
    }
}
