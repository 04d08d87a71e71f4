// The shell's start-up to its first painted menu, and one frame of the running menu scene
// with all ten clouds on a 640 x 960 stage.
#include "harness/BenchEnvironment.h"
#include "harness/BenchShell.h"
#include "harness/FrameReport.h"
#include "platform/core/Random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960;

// Processor time of this thread in ms: what a busy machine's other work does not add to.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
// tweens) and its paint, in processor time of the thread. Also reports the frame against a copy of the whole frame timed in
// turns with it (the yardstick a busy machine slows alike) and the share of the frame repainted.
void BM_MenuFrameWithTenClouds(benchmark::State& state) {
    BenchEnvironment env("shell-bench");
    // The same clouds (sizes, heights, speeds) on every run, so that runs measure the same work.
    seedRandom(14);
    EventLoop loop(EventLoop::ClockKind::Manual);
    BenchShell shell(kWidth, kHeight);
    shell.start(loop);
    loop.advance(6000);  // all ten clouds in, the fade-ins done
    shell.paint();
    std::vector<double> ms, copies;
    std::vector<std::uint8_t> copy(std::size_t(kWidth) * kHeight * 4);
    double damaged = 0;
    for (auto _ : state) {
        const double t0 = threadMs();
        loop.advance(kFrameMs);
        shell.paint();
        const double elapsed = threadMs() - t0;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
        for (const auto& r : shell.renderer.damaged()) damaged += double(r.width) * r.height;
        // The yardstick, in the same run: one copy of the whole frame.
        const double c0 = threadMs();
        std::memcpy(copy.data(), cairo_image_surface_get_data(shell.target), copy.size());
        benchmark::ClobberMemory();
        copies.push_back(threadMs() - c0);
    }
    reportMedian(state, ms);
    state.counters["frame_copy_ms"] = median(copies);
    state.counters["frame_in_copies"] = median(ms) / median(copies);
    state.counters["damaged_share"] = damaged / double(state.iterations()) / (double(kWidth) * kHeight);
}
BENCHMARK(BM_MenuFrameWithTenClouds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
