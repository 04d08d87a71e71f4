// Many small damaged areas are kept apart as cells rather than merged into one box.
#include "platform/render/DamageRegion.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace platform;

// For an area count one past kMergeLimit, then 120 and 400, random areas are added and simplified.
// The resulting rectangles must lie inside the surface, start on a kCell boundary, never overlap,
// and cover every pixel that an area and its margin touch.
TEST(DamageRegion, ManyAreasBecomeDisjointCellsThatHoldThemAll) {
    constexpr int kWidth = 333, kHeight = 250;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, kWidth - 1), y(0, kHeight - 1), size(0.5, 12);
    // The seeded generator makes every run draw the same areas, so a failure repeats.
    for (int areas : {int(DamageRegion::kMergeLimit) + 1, 120, 400}) {
        DamageRegion damage(kWidth, kHeight);
        // What each area must have painted: its pixels and the margin, within the surface.
        std::vector<int> needed(kWidth * kHeight, 0);
        for (int i = 0; i < areas; ++i) {
            const Rectangle r{x(rng), y(rng), size(rng), size(rng)};
            damage.add(r);
            // Pixel px spans px to px+1, so it is needed when that span overlaps the area widened
            // by kMargin on each side. Pixels beyond the surface are never marked because the
            // loops stop at its edges.
            for (int py = 0; py < kHeight; ++py)
                for (int px = 0; px < kWidth; ++px)
                    if (px + 1 > r.x - DamageRegion::kMargin && px < r.right() + DamageRegion::kMargin &&
                        py + 1 > r.y - DamageRegion::kMargin && py < r.bottom() + DamageRegion::kMargin)
                        needed[py * kWidth + px] = 1;
        }
        damage.simplify();
        std::vector<int> covered(kWidth * kHeight, 0);
        long area = 0;
        for (const auto& b : damage.rects()) {
            ASSERT_TRUE(b.x >= 0 && b.y >= 0 && b.width > 0 && b.height > 0 && b.x + b.width <= kWidth &&
                        b.y + b.height <= kHeight);
            // Only the origins are checked against kCell; widths and heights may be cut short by
            // the surface edge.
            EXPECT_EQ(b.x % DamageRegion::kCell, 0);
            EXPECT_EQ(b.y % DamageRegion::kCell, 0);
            area += long(b.width) * b.height;
            for (int py = b.y; py < b.y + b.height; ++py)
                for (int px = b.x; px < b.x + b.width; ++px) ++covered[py * kWidth + px];
        }
        for (int i = 0; i < kWidth * kHeight; ++i) {
            // A count above 1 means two rectangles share a pixel; a count below needed means a
            // marked pixel was dropped.
            ASSERT_LE(covered[i], 1) << areas << " areas: rectangles overlap at " << i % kWidth << ", " << i / kWidth;
            ASSERT_GE(covered[i], needed[i]) << areas << " areas: pixel " << i % kWidth << ", " << i / kWidth << " left out";
        }
        // Scattered small areas leave most of the surface alone.
        if (areas < 100) {
            // Because the rectangles are disjoint, the summed area equals the number of pixels
            // painted.
            EXPECT_LT(area, long(kWidth) * kHeight / 2) << areas << " areas";
        }
    }
}

TEST(DamageRegion, AFewAreasStayMergedAsBefore) {
    DamageRegion damage(100, 100);
    damage.add({10, 10, 5, 5});
    damage.add({12, 12, 5, 5});
    damage.add({80, 80, 5, 5});
    damage.simplify();
    ASSERT_EQ(damage.rects().size(), 2u);
    // The union of the first two areas spans x from 10 to 17, so x 8 and width 11 mean 2 px were
    // added on each side.
    EXPECT_EQ(damage.rects()[0].x, 8);
    EXPECT_EQ(damage.rects()[0].width, 11);
}
