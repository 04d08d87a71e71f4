// The shell's start-up to its first painted menu, and one frame of the running menu scene
// with all ten clouds on a 640 x 960 stage.
#include "harness/BenchEnvironment.h"
#include "harness/BenchShell.h"
#include "harness/FrameReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960;

// The manual clock runs the 500 ms step at once, so what is timed is construction, init (and
// the frame ticks and first clouds of those 500 ms) and painting the first frame of the menu.
void BM_StartUpToFirstPaintedMenu(benchmark::State& state) {
    BenchEnvironment env("shell-bench");
    std::vector<double> ms;
    for (auto _ : state) {
        EventLoop loop(EventLoop::ClockKind::Manual);
        BenchShell shell(kWidth, kHeight);
        auto t0 = std::chrono::steady_clock::now();
        shell.start(loop);
        shell.paint();
        auto t1 = std::chrono::steady_clock::now();
        double elapsed = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
    }
    reportMedian(state, ms);
}
BENCHMARK(BM_StartUpToFirstPaintedMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One frame of the menu scene once every cloud drifts: the frame's work (clouds, sun,
// tweens) and its paint.
void BM_MenuFrameWithTenClouds(benchmark::State& state) {
    BenchEnvironment env("shell-bench");
    EventLoop loop(EventLoop::ClockKind::Manual);
    BenchShell shell(kWidth, kHeight);
    shell.start(loop);
    loop.advance(6000);  // all ten clouds in, the fade-ins done
    shell.paint();
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        loop.advance(kFrameMs);
        shell.paint();
        auto t1 = std::chrono::steady_clock::now();
        double elapsed = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
    }
    reportMedian(state, ms);
}
BENCHMARK(BM_MenuFrameWithTenClouds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
