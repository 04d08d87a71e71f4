// Frame cost of the renderer on a phone-sized stage.
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"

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

}  // namespace

BENCHMARK_MAIN();
