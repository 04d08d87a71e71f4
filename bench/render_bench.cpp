// Frame cost of the renderer on a phone-sized stage, and the ways to draw a turning drawing.
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/BilinearBlit.h"
#include "platform/render/Renderer.h"

#include <librsvg/rsvg.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960;

// A drawing like the menu's: a rounded panel, an outline, a few circles and a zigzag line.
std::shared_ptr<Sprite> vectorDrawing(int i) {
    auto s = make<Sprite>();
    Graphics& g = s->graphics();
    g.lineStyle(2, 0x333333);
    g.beginFill(0x3366cc + i * 0x010203, 0.9);
    g.drawRoundRect(0, 0, 110, 70, 16);
    g.endFill();
    g.lineStyle();
    for (int k = 0; k < 3; ++k) {
        g.beginFill(0xffcc00 - k * 0x001100);
        g.drawCircle(20 + k * 30, 35, 12);
        g.endFill();
    }
    g.lineStyle(3, 0xffffff);
    g.moveTo(5, 60);
    for (int k = 1; k <= 10; ++k) g.lineTo(5 + k * 10, k % 2 ? 50 : 62);
    s->setX(10 + (i % 5) * 125);
    s->setY(20 + (i / 5) * 220);
    return s;
}

// A picture with soft edges: opaque in the middle, fading out towards the border.
BitmapDataPtr softPicture(int size) {
    auto bd = make<BitmapData>(size, size, true, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - size / 2.0, y - size / 2.0) / (size / 2.0);
            auto a = std::uint32_t(std::clamp(1.2 - d, 0.0, 1.0) * 255);
            bd->setPixel32(x, y, (a << 24) | (std::uint32_t(x * 255 / size) << 16) | (std::uint32_t(y * 255 / size) << 8) | 0x80);
        }
    return bd;
}

struct Scene {
    EventLoop loop{EventLoop::ClockKind::Manual};
    Stage stage{kWidth, kHeight};
    std::vector<std::shared_ptr<Bitmap>> moving;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    Renderer renderer;

    Scene() {
        for (int i = 0; i < 20; ++i) stage.addChild(vectorDrawing(i));
        auto picture = softPicture(128);
        for (int i = 0; i < 10; ++i) {
            auto b = make<Bitmap>(picture, PixelSnapping::AUTO, true);
            b->setAlpha(0.5 + 0.05 * i);
            moving.push_back(b);
            stage.addChild(b);
        }
    }
    ~Scene() { cairo_surface_destroy(target); }
    void move(int frame) {
        for (std::size_t i = 0; i < moving.size(); ++i) {
            double t = frame * 0.05 + double(i);
            moving[i]->setX(256 + 240 * std::sin(t));
            moving[i]->setY(416 + 400 * std::cos(t * 0.7));
        }
    }
};

// Reports the median frame (ms) alongside the mean Google Benchmark prints.
void reportMedian(benchmark::State& state, std::vector<double>& frames) {
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["budget_share"] = frames.empty() ? 0 : frames[frames.size() / 2] / (1000.0 / 51);
}

// Times each frame's paint while the bitmaps move; reports the median.
void paintMovingFrames(benchmark::State& state, Scene& scene) {
    std::vector<double> frames;
    int frame = 0;
    for (auto _ : state) {
        scene.move(frame++);
        auto start = std::chrono::steady_clock::now();
        scene.renderer.paintStage(scene.target, scene.stage);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    reportMedian(state, frames);
}

// 20 vector drawings and 10 moving bitmaps with alpha: every frame changes.
void BM_MovingFrame(benchmark::State& state) {
    Scene scene;
    paintMovingFrames(state, scene);
}
BENCHMARK(BM_MovingFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// A still filtered panel (glow, quality 3) over the same scene while the bitmaps move: the
// glow is painted once, then blitted.
void BM_MovingFrameWithStillGlow(benchmark::State& state) {
    Scene scene;
    auto panel = vectorDrawing(0);
    panel->setScaleX(4);
    panel->setScaleY(4);
    panel->setFilters({make<GlowFilter>(0xffffff, 1, 10, 10, 1, 3)});
    scene.stage.addChildAt(panel, 0);
    paintMovingFrames(state, scene);
}
BENCHMARK(BM_MovingFrameWithStillGlow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The same glow painted afresh every frame (its object turns), for comparison.
void BM_TurningGlow(benchmark::State& state) {
    Scene scene;
    auto panel = vectorDrawing(0);
    panel->setScaleX(4);
    panel->setScaleY(4);
    panel->setFilters({make<GlowFilter>(0xffffff, 1, 10, 10, 1, 3)});
    scene.stage.addChild(panel);
    int frame = 0;
    for (auto _ : state) {
        panel->setRotation(frame++ % 360);
        scene.renderer.paintStage(scene.target, scene.stage);
    }
}
BENCHMARK(BM_TurningGlow)->Unit(benchmark::kMillisecond);

// A still stage: what the host pays per frame when nothing changed.
void BM_StillStageCheck(benchmark::State& state) {
    Scene scene;
    scene.renderer.paintStage(scene.target, scene.stage);
    for (auto _ : state) benchmark::DoNotOptimize(scene.renderer.needsPaint(scene.stage));
}
BENCHMARK(BM_StillStageCheck);

// The sun's rays as the menu shows them (a 359 x 341 drawing, mirrored and scaled by about 1.4,
// turning), drawn onto a sky-coloured 640 x 960 frame in three ways, in turns in one run:
//  - raster_cairo: rasterised once, then turned through Cairo's good filter and clipped to the
//    raster, as the drawing was painted before;
//  - raster_blit: the same raster through BilinearBlit, as it is painted now;
//  - vector: the SVG drawn afresh through the turned transform every frame.
// Reports each median in ms and the ratio of each to raster_cairo.
void BM_TurnedRaysThreeWays(benchmark::State& state) {
    GError* error = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(TAVOLEX_ASSET_DIR "/symbols/Sun_rays.svg", &error);
    if (!svg) {
        state.SkipWithError(error ? error->message : "no SVG");
        if (error) g_error_free(error);
        return;
    }
    const double left = -161.25, top = -145.2, width = 359, height = 341.45, sx = 1.3434, sy = 1.3976;
    cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * sx)),
                                                         int(std::ceil(height * sy)));
    {
        cairo_t* cr = cairo_create(raster);
        cairo_scale(cr, sx, sy);
        RsvgRectangle viewport{0, 0, width, height};
        rsvg_handle_render_document(svg, cr, &viewport, nullptr);
        cairo_destroy(cr);
    }
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    auto clearFrame = [&] {
        cairo_t* cr = cairo_create(frame);
        cairo_set_source_rgb(cr, 0.37, 0.74, 0.94);
        cairo_paint(cr);
        cairo_destroy(cr);
    };
    // The drawing's own transform at `degrees`, with the raster's origin at the user origin.
    auto place = [&](cairo_t* cr, double degrees) {
        cairo_translate(cr, 66, 61);
        cairo_rotate(cr, degrees * M_PI / 180);
        cairo_scale(cr, -1, 1);
        cairo_translate(cr, left * sx, top * sy);
    };
    enum Way { RasterCairo, RasterBlit, Vector, kWays };
    auto draw = [&](Way way, double degrees) {
        cairo_t* cr = cairo_create(frame);
        place(cr, degrees);
        if (way == Vector) {
            cairo_scale(cr, sx, sy);
            RsvgRectangle viewport{0, 0, width, height};
            rsvg_handle_render_document(svg, cr, &viewport, nullptr);
        } else if (way == RasterBlit) {
            BilinearBlit::paint(cr, raster, 1.0);
        } else {
            cairo_set_source_surface(cr, raster, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(raster), cairo_image_surface_get_height(raster));
            cairo_clip(cr);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(frame);
    };
    std::vector<double> ms[kWays];
    int frameNumber = 0;
    for (auto _ : state) {
        const double degrees = -0.314 * frameNumber++;
        double total = 0;
        for (int w = 0; w < kWays; ++w) {
            clearFrame();
            auto start = std::chrono::steady_clock::now();
            draw(Way(w), degrees);
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ms[w].push_back(took * 1000);
            total += took;
        }
        state.SetIterationTime(total);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    const char* names[kWays] = {"raster_cairo_ms", "raster_blit_ms", "vector_ms"};
    for (int w = 0; w < kWays; ++w) state.counters[names[w]] = median(ms[w]);
    state.counters["blit_to_cairo"] = median(ms[RasterBlit]) / median(ms[RasterCairo]);
    state.counters["vector_to_cairo"] = median(ms[Vector]) / median(ms[RasterCairo]);
    cairo_surface_destroy(frame);
    cairo_surface_destroy(raster);
    g_object_unref(svg);
}
BENCHMARK(BM_TurnedRaysThreeWays)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
