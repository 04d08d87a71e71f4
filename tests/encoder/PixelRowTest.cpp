#include "encoder/PixelRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Every width up to a few vector steps, so that the wide path, its tail and the byte loop meet.
TEST(PixelRow, PacksRgbInPlaceAndLeavesTheTailAlone) {
    for (std::size_t width = 0; width <= 70; ++width) {
        std::vector<std::uint8_t> row(width * 4);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 37 + 11);
        std::vector<std::uint8_t> expected = row;
        for (std::size_t k = 0; k < width; ++k)
            for (int c = 0; c < 3; ++c) expected[3 * k + c] = row[4 * k + 1 + c];

        argbRowToRgb(row.data(), width);
        EXPECT_EQ(row, expected) << "width " << width;
    }
}
