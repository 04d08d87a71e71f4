// The menu scene's look, kept for comparison across renderer changes. `menu_look write DIR`
// paints a few fixed poses of the menu at 640 x 960 (clouds on fractional positions, the sun's
// rays at several angles) as PNG files; `menu_look compare DIR` paints them again and reports,
// per pose, how far the pixels are from the stored ones. Exits 1 when a pose differs by more
// than the tolerance (see kTolerance*).
#include "harness/BenchEnvironment.h"
#include "animated/CloudyCloud.h"
#include "animated/SunnySun.h"
#include "animated/TavolexBackground.h"
#include "app/Main.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960, kPoses = 6;
// A pose passes when no channel is off by more than kToleranceMax and at most
// kToleranceShare of the pixels are off by more than kToleranceSmall.
constexpr int kToleranceMax = 8, kToleranceSmall = 4;
constexpr double kToleranceShare = 0.001;

template <class T>
T* find(DisplayObject& d) {
    if (auto* t = dynamic_cast<T*>(&d)) return t;
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(&d))
        for (auto& child : c->children())
            if (T* t = find<T>(*child)) return t;
    return nullptr;
}

// Places the clouds and turns the sun's rays and mouth as pose `p` has them.
void pose(TavolexBackground& scenery, int p) {
    int i = 0;
    for (auto& cloud : scenery.clouds()) {
        cloud->setX(-120 + 73.37 * i + 11.29 * p);
        cloud->setY(-60 + 41.61 * i + 0.37 * p);
        cloud->setScaleX(0.5 + 0.05 * i);
        cloud->setScaleY(cloud->scaleX());
        ++i;
    }
    auto* sun = find<SunnySun>(scenery);
    if (auto rays = sun ? sun->getChildByName("rays") : nullptr) rays->setRotation(-320.0 * p / kPoses - 7.3);
    if (auto mouth = sun ? sun->getChildByName("mouth") : nullptr) mouth->setRotation(150 + 3.1 * p);
}

struct Difference {
    int max = 0;
    double share = 0;  // of pixels off by more than kToleranceSmall
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;  // where they are
};

// Compares the colours of `a` and `b`; marks the pixels off by more than kToleranceSmall in
// `b` (red, the brighter the further off) when `mark`.
Difference compare(cairo_surface_t* a, cairo_surface_t* b, bool mark) {
    Difference d;
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return {255, 1};
    long off = 0;
    for (int y = 0; y < h; ++y) {
        auto* pa = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        auto* pb = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) {
            int m = 0;
            for (int s = 0; s < 24; s += 8) m = std::max(m, std::abs(int((pa[x] >> s) & 0xff) - int((pb[x] >> s) & 0xff)));
            d.max = std::max(d.max, m);
            if (m <= kToleranceSmall) continue;
            ++off;
            d.x1 = std::min(d.x1, x), d.y1 = std::min(d.y1, y), d.x2 = std::max(d.x2, x), d.y2 = std::max(d.y2, y);
            if (mark) const_cast<std::uint32_t*>(pb)[x] = 0xff000000u | std::uint32_t(std::min(255, 64 + 4 * m)) << 16;
        }
    }
    d.share = double(off) / (double(w) * h);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "compare") != 0)) {
        std::fprintf(stderr, "usage: %s write|compare DIR\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    const std::string dir = argv[2];

    BenchEnvironment home("menu-look");

    EventLoop loop(EventLoop::ClockKind::Manual);
    auto stage = make<Stage>(kWidth, kHeight);
    Main::classSetup();
    auto main = make<Main>(*stage);
    stage->addChild(main);
    loop.advance(6500);  // start-up, all ten clouds in, the fade-ins done
    auto* scenery = find<TavolexBackground>(*main);
    if (!scenery) {
        std::fprintf(stderr, "no scenery on the stage\n");
        return 2;
    }

    int failed = 0;
    for (int p = 0; p < kPoses; ++p) {
        pose(*scenery, p);
        const std::string path = dir + "/menu-pose-" + std::to_string(p) + ".png";
        if (write) {
            Renderer().writePng(*stage, path);
            continue;
        }
        const std::string now = home.dir / ("pose-" + std::to_string(p) + ".png");
        Renderer().writePng(*stage, now);
        cairo_surface_t* stored = cairo_image_surface_create_from_png(path.c_str());
        // A plain image (one read from PNG keeps that file's data and must not change).
        cairo_surface_t* painted = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        {
            cairo_surface_t* read = cairo_image_surface_create_from_png(now.c_str());
            cairo_t* cr = cairo_create(painted);
            cairo_set_source_surface(cr, read, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(read);
            cairo_surface_flush(painted);
        }
        Difference d = compare(stored, painted, true);
        bool ok = d.max <= kToleranceMax && d.share <= kToleranceShare;
        std::printf("pose %d: largest channel difference %d, %.4f %% of pixels off by more than %d: %s\n", p, d.max,
                    100 * d.share, kToleranceSmall, ok ? "same look" : "DIFFERENT");
        if (d.x2 >= 0) {
            const std::string marked = dir + "/menu-pose-" + std::to_string(p) + "-differences.png";
            cairo_surface_mark_dirty(painted);
            cairo_surface_write_to_png(painted, marked.c_str());
            std::printf("  within x %d..%d, y %d..%d, marked in %s\n", d.x1, d.x2, d.y1, d.y2, marked.c_str());
        }
        failed += !ok;
        cairo_surface_destroy(stored);
        cairo_surface_destroy(painted);
    }
    stage->removeChild(main);
    main.reset();
    Main::classTeardown();
    return failed ? 1 : 0;
}
