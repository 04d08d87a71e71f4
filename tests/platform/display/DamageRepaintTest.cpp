// Repainting only what changed: the kept frame must always equal a fresh full paint.
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/SvgDrawing.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

const std::string kHalfRed = std::string(TAVOLEX_TEST_DATA) + "/half-red.svg";
const std::string kThinRays = std::string(TAVOLEX_TEST_DATA) + "/thin-rays.svg";

// The first pixel where the kept frame and a fresh renderer's full paint differ, or "".
std::string differenceFromFresh(const Stage& stage, BitmapData& frame) {
    Renderer fresh;
    auto full = make<BitmapData>(stage.stageWidth(), stage.stageHeight(), false, 0);
    fresh.paintStage(full->surface(), stage);
    cairo_surface_mark_dirty(full->surface());
    cairo_surface_mark_dirty(frame.surface());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.getPixel32(x, y) != full->getPixel32(x, y)) {
                std::ostringstream out;
                out << "pixel (" << x << ", " << y << ") is 0x" << std::hex << frame.getPixel32(x, y)
                    << ", a full paint gives 0x" << full->getPixel32(x, y);
                return out.str();
            }
    return "";
}

// The area of the rectangles a renderer's last paint painted.
long damagedArea(const Renderer& renderer) {
    long sum = 0;
    for (const auto& r : renderer.damaged()) sum += long(r.width) * r.height;
    return sum;
}

class DamageRepaint : public ::testing::Test {
protected:
    std::string differenceFromFresh() { return ::differenceFromFresh(stage, *frame); }
    void paint() { renderer.paintStage(frame->surface(), stage); }
    long damagedArea() const { return ::damagedArea(renderer); }

    EventLoop loop{EventLoop::ClockKind::Manual};
    Stage stage{80, 80};
    Renderer renderer;
    BitmapDataPtr frame = make<BitmapData>(80, 80, false, 0);
};

std::shared_ptr<Shape> box(double x, double y, double w, double h, std::uint32_t color) {
    auto s = make<Shape>();
    s->graphics().beginFill(color);
    s->graphics().drawRect(0, 0, w, h);
    s->setX(x);
    s->setY(y);
    return s;
}

// A mixed tree changed at random, every kind of change in turn, compared after each frame.
class RandomScene {
public:
    // Only images (and containers that draw nothing) are what a frame can be repainted in
    // place for, under the damage as its clip.
    RandomScene(Stage& stage, unsigned seed, bool imagesOnly = false)
        : stage_(stage), rng_(seed), imagesOnly_(imagesOnly) {
        for (int i = 0; i < 3; ++i) {
            auto s = make<Sprite>();
            if (!imagesOnly_) redraw(*s);
            containers_.push_back(s);
            all_.push_back(s);
        }
        for (int i = 0; i < 4; ++i) {
            if (imagesOnly_) {
                all_.push_back(make<SvgDrawing>(kHalfRed, -5, -5, real(10, 30), real(8, 20)));
                continue;
            }
            auto s = make<Shape>();
            redraw(*s);
            all_.push_back(s);
        }
        for (int i = 0; i < 2; ++i) {
            auto data = make<BitmapData>(12, 9, true, 0xc0336699);
            data->fillRect(Rectangle{2, 2, 5, 4}, 0xffffcc00);
            auto b = make<Bitmap>(data, i ? PixelSnapping::NEVER : PixelSnapping::AUTO, i == 1);
            bitmaps_.push_back(b);
            all_.push_back(b);
        }
        all_.push_back(make<SvgDrawing>(kHalfRed, -5, -5, 18, 12));
        for (auto& d : all_) place(*d);
        for (auto& d : all_) containerFor(*d)->addChild(d);
    }

    // Applies one random change and says which.
    std::string change() {
        auto& d = all_[pick(all_.size())];
        switch (pick(16)) {
        case 0: d->setX(d->x() + real(-6, 6)); return "move by a fraction";
        case 1: d->setY(d->y() + double(int(real(-8, 8)))); return "move by whole pixels";
        case 2: d->setRotation(real(-180, 180)); return "rotate";
        case 3: d->setScaleX(real(0.3, 2)), d->setScaleY(real(0.3, 2)); return "scale";
        case 4: d->setAlpha(pick(4) == 0 ? 0 : real(0.1, 1)); return "alpha";
        case 5: d->setVisible(!d->visible()); return "visibility";
        case 6:
            if (d->parent()) d->parent()->removeChild(d);
            return "remove";
        case 7: {
            auto* parent = containerFor(*d);
            int index = int(pick(std::size_t(parent->numChildren() + (d->parent() == parent ? 0 : 1))));
            parent->addChildAt(d, index);
            return "add or reparent";
        }
        case 8: {
            if (auto* p = d->parent(); p && p->numChildren() > 1)
                p->setChildIndex(d, int(pick(std::size_t(p->numChildren()))));
            return "reorder";
        }
        case 9:
            if (imagesOnly_) return "nothing";
            if (auto* s = dynamic_cast<Shape*>(d.get())) redraw(*s);
            if (auto* s = dynamic_cast<Sprite*>(d.get())) redraw(*s);
            return "drawing";
        case 10: {
            switch (pick(5)) {
            case 0: d->setFilters({}); break;
            case 1: d->setFilters({make<GlowFilter>(0xff00ff, 1, real(2, 10), real(2, 10), 2, int(pick(3)) + 1)}); break;
            case 2: d->setFilters({make<DropShadowFilter>(real(2, 8), real(0, 360), 0, 0.7, 4, 4, 1, 2)}); break;
            case 3: d->setFilters({make<GlowFilter>(0x00ffff, 1, 6, 6, 2, 1, false, true)}); break;
            default: {
                std::vector<double> grey(20, 0.0);
                for (int r = 0; r < 3; ++r) grey[r * 5] = grey[r * 5 + 1] = grey[r * 5 + 2] = 1 / 3.0;
                grey[18] = 1;
                grey[19] = pick(2) ? 0 : 40;  // an alpha offset fills the whole image
                d->setFilters({make<ColorMatrixFilter>(grey)});
            }
            }
            return "filters";
        }
        case 11:
            d->setColorTransform(pick(2) ? ColorTransform{} : ColorTransform{0.5, 1, 1, 0.8, 40, 0, 0, pick(2) ? 30.0 : 0.0});
            return "colour transform";
        case 12:
            if (pick(2))
                d->setScrollRect(Rectangle{real(-5, 10), real(-5, 10), real(5, 30), real(5, 30)});
            else
                d->setScrollRect(std::nullopt);
            return "scroll rectangle";
        case 13: {
            auto& b = bitmaps_[pick(bitmaps_.size())];
            b->bitmapData()->fillRect(Rectangle{real(0, 10), real(0, 8), 3, 2}, 0xff000000 | std::uint32_t(rng_()));
            return "bitmap pixels";
        }
        case 14: {
            auto& b = bitmaps_[pick(bitmaps_.size())];
            b->setBitmapData(make<BitmapData>(int(pick(10)) + 4, int(pick(10)) + 4, true, 0x8000ff00));
            return "other bitmap";
        }
        default:
            if (pick(3) == 0) stage_.setColor(std::uint32_t(rng_()) & 0xffffff);
            return "stage colour";
        }
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    void place(DisplayObject& d) {
        d.setX(real(-15, 75));
        d.setY(real(-15, 75));
    }
    // Strokes with mitred corners reach beyond half their width.
    void redraw(Graphics& g) {
        g.clear();
        g.lineStyle(real(0, 5), std::uint32_t(rng_()) & 0xffffff, 1, false, LineScaleMode::NORMAL, CapsStyle::SQUARE,
                    JointStyle::MITER, 10);
        g.beginFill(std::uint32_t(rng_()) & 0xffffff, real(0.3, 1));
        g.moveTo(0, 0);
        g.lineTo(real(5, 25), real(-3, 3));
        g.lineTo(real(0, 4), real(5, 20));
        g.endFill();
        g.lineStyle();
        g.beginFill(std::uint32_t(rng_()) & 0xffffff);
        g.drawCircle(real(0, 20), real(0, 20), real(1, 6));
        g.endFill();
    }
    void redraw(Shape& s) { redraw(s.graphics()); }
    void redraw(Sprite& s) { redraw(s.graphics()); }

    // The stage or a container that may take `d` (never `d` itself or one of its descendants).
    DisplayObjectContainer* containerFor(const DisplayObject& d) {
        std::vector<DisplayObjectContainer*> fit;
        for (auto& c : containers_) {
            auto* asContainer = dynamic_cast<const DisplayObjectContainer*>(&d);
            if (c.get() != &d && !(asContainer && asContainer->contains(c.get()))) fit.push_back(c.get());
        }
        if (fit.empty() || pick(3) == 0) return &stage_;
        return fit[pick(fit.size())];
    }

    Stage& stage_;
    std::mt19937 rng_;
    std::vector<DisplayObjectPtr> all_;
    std::vector<std::shared_ptr<Sprite>> containers_;
    std::vector<std::shared_ptr<Bitmap>> bitmaps_;
    bool imagesOnly_;
};

TEST_F(DamageRepaint, KeptFrameEqualsAFreshPaintAfterRandomChangesOfEveryKind) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // The stage is shared by the seeds: each scene leaves with its objects.
        while (stage.numChildren() > 0) stage.removeChildAt(0);
        RandomScene scene(stage, seed, seed > 40);
        std::vector<std::string> log;
        for (int f = 0; f < 60; ++f) {
            int changes = 1 + f % 3;
            for (int i = 0; i < changes; ++i) log.push_back(scene.change());
            paint();
            std::string difference = differenceFromFresh();
            if (!difference.empty()) {
                std::ostringstream steps;
                for (const auto& s : log) steps << s << "; ";
                FAIL() << "seed " << seed << ", frame " << f << ": " << difference << "\nafter: " << steps.str();
            }
        }
    }
}

TEST_F(DamageRepaint, PaintsOnlyAroundWhatChanged) {
    auto mover = box(10, 10, 10, 10, 0xff0000);
    auto glowing = box(50, 50, 10, 10, 0x0000ff);
    glowing->setFilters({make<GlowFilter>(0x00ff00, 1, 8, 8, 2, 1)});  // reaches 4 px out
    auto hidden = box(60, 10, 10, 10, 0x00ff00);
    hidden->setVisible(false);
    stage.addChild(mover);
    stage.addChild(glowing);
    stage.addChild(hidden);
    paint();
    EXPECT_EQ(damagedArea(), 80 * 80);  // the first frame on a surface is painted whole

    struct Case {
        const char* name;
        std::function<void()> change;
        long minArea, maxArea;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0, 0},
        {"hidden object moves", [&] { hidden->setX(0); }, 0, 0},
        {"one pixel to the right", [&] { mover->setX(11); }, 11 * 10, 15 * 14},
        {"old and new place apart", [&] { mover->setX(50); }, 2 * 10 * 10, 2 * 14 * 14},
        {"glow removed with its reach", [&] { stage.removeChild(glowing); }, 18 * 18, 22 * 22},
        {"stage colour", [&] { stage.setColor(0x000000); }, 80 * 80, 80 * 80},
    };
    for (const auto& c : cases) {
        c.change();
        paint();
        EXPECT_GE(damagedArea(), c.minArea) << c.name;
        EXPECT_LE(damagedArea(), c.maxArea) << c.name;
        EXPECT_EQ(differenceFromFresh(), "") << c.name;
    }
}

TEST_F(DamageRepaint, PixelsOutsideTheDamageAreLeftAlone) {
    auto mover = box(10, 10, 10, 10, 0xff0000);
    stage.addChild(mover);
    paint();
    // A mark no paint of the stage would make: only a full repaint would remove it.
    frame->setPixel32(70, 70, 0xff123456);
    mover->setX(12);
    paint();
    EXPECT_EQ(frame->getPixel32(70, 70), 0xff123456u);
    // Another surface, or the same one after a frame painted elsewhere, is painted whole.
    auto other = make<BitmapData>(80, 80, false, 0);
    renderer.paintStage(other->surface(), stage);
    mover->setX(14);
    paint();
    EXPECT_EQ(frame->getPixel32(70, 70), 0xffffffffu);
}

// A turning drawing that is mostly clear (a sun's rays) damages the blocks its rays touch
// before and after each step, not its whole box, and the kept frame stays exact.
TEST(DamageRepaintTurning, AMostlyClearTurningDrawingRepaintsOnlyAroundItsRays) {
    EventLoop loop{EventLoop::ClockKind::Manual};
    Stage stage{320, 320};
    Renderer renderer;
    auto frame = make<BitmapData>(320, 320, false, 0);
    // An opaque drawing behind (its red half) and a square that moves under the rays.
    auto sky = make<SvgDrawing>(kHalfRed, 0, 0, 640, 320);
    auto square = box(40, 40, 30, 30, 0x3366ff);
    auto rays = make<Sprite>();
    auto drawing = make<SvgDrawing>(kThinRays, -140, -140, 280, 280);
    rays->addChild(drawing);
    rays->setX(160.3);
    rays->setY(150.6);
    rays->setScaleX(-1);
    stage.addChild(sky);
    stage.addChild(square);
    stage.addChild(rays);
    renderer.paintStage(frame->surface(), stage);

    const long box = 400L * 400;  // the turned rays' box is larger than 280 x 280
    long largest = 0;
    for (int f = 0; f < 50; ++f) {
        // Small steps as the menu's sun takes, then large ones.
        rays->setRotation(rays->rotation() + (f < 30 ? 0.3 : 23.7));
        if (f % 10 == 0) square->setX(square->x() + 7.5);
        renderer.paintStage(frame->surface(), stage);
        ASSERT_EQ(differenceFromFresh(stage, *frame), "") << "frame " << f;
        if (f % 10 != 0) largest = std::max(largest, damagedArea(renderer));
    }
    EXPECT_GT(largest, 0);
    EXPECT_LT(largest, box / 2);

    // Its scroll window moves as it turns: what it showed before is found where it was.
    for (double x : {-140.0, -110.0, -60.0, -140.0}) {
        drawing->setScrollRect(Rectangle{x, -120, 200, 230});
        rays->setRotation(rays->rotation() + 0.3);
        renderer.paintStage(frame->surface(), stage);
        ASSERT_EQ(differenceFromFresh(stage, *frame), "") << "scroll window at " << x;
    }
}

}  // namespace
