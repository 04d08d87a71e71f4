/*
 * Checks that an SVG drawing maps its file's view box onto the rectangle given when it is built,
 * at several display scales. It also checks that hit tests follow the drawn pixels, not the
 * rectangle, and that construction refuses a missing file or an empty or NaN size.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/SvgDrawing.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// The file's view box is 20 x 10 units; its left half is red.
const std::string kHalfRed = std::string(TAVOLEX_TEST_DATA) + "/half-red.svg";

TEST(SvgDrawing, MapsTheViewBoxOntoItsRectangleAtEveryScale) {
    EventLoop loop(EventLoop::ClockKind::Manual);
    Stage stage(100, 64);
    // The 20 x 10 view box is stretched onto 40 x 20 at (5, 5), so the red half covers stage x
    // 5..25 and y 5..25.
    auto drawing = make<SvgDrawing>(kHalfRed, 5, 5, 40, 20);
    EXPECT_EQ(drawing->contentBounds(), (Rectangle{5, 5, 40, 20}));
    auto holder = make<Sprite>();
    holder->addChild(drawing);
    stage.addChild(holder);
    Renderer renderer;
    BitmapData out(100, 64, false, 0);

    struct Probe {
        double scale;
        int x, y;
        std::uint32_t expected;
    };
    // At scale 2 the red area covers 10..50. The last probe returns to scale 1 on the same
    // renderer, which must draw the size now requested.
    const Probe probes[] = {
        {1, 6, 6, 0xffff0000},  {1, 24, 24, 0xffff0000}, {1, 26, 6, 0xffffffff}, {1, 4, 6, 0xffffffff},
        {1, 6, 26, 0xffffffff}, {2, 12, 12, 0xffff0000}, {2, 48, 48, 0xffff0000}, {2, 52, 12, 0xffffffff},
        {1, 24, 24, 0xffff0000},  // back at scale 1 after the drawing was rasterised at 2
    };
    for (const auto& p : probes) {
        holder->setScaleX(p.scale);
        holder->setScaleY(p.scale);
        renderer.paintStage(out.surface(), stage);
        cairo_surface_mark_dirty(out.surface());
        EXPECT_EQ(out.getPixel32(p.x, p.y), p.expected) << "scale " << p.scale << " at " << p.x << "," << p.y;
    }
}

TEST(SvgDrawing, DrawnPixelsTakeTouches) {
    SvgDrawing drawing(kHalfRed, 5, 5, 40, 20);
    EXPECT_TRUE(drawing.hitContent(10, 10));
    // This point is just inside the red area's bottom-right corner at (25, 25).
    EXPECT_TRUE(drawing.hitContent(24.5, 24.5));
    EXPECT_FALSE(drawing.hitContent(30, 10));  // inside the rectangle, but nothing drawn
    EXPECT_FALSE(drawing.hitContent(4, 10));
    EXPECT_FALSE(drawing.hitContent(10, 26));
}

TEST(SvgDrawing, RejectsMissingFilesAndEmptyRectangles) {
    EXPECT_THROW(SvgDrawing(std::string(TAVOLEX_TEST_DATA) + "/no-such-file.svg", 0, 0, 10, 10), std::runtime_error);
    EXPECT_THROW(SvgDrawing(kHalfRed, 0, 0, 0, 10), std::invalid_argument);
    // A NaN height is refused like a zero width.
    EXPECT_THROW(SvgDrawing(kHalfRed, 0, 0, 10, std::nan("")), std::invalid_argument);
}

}  // namespace
