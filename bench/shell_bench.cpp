// The shell's start-up to its first painted menu, and one frame of the running menu scene
// with all ten clouds on a 640 x 960 stage.
#include "support/TempDir.h"
#include "app/Main.h"
#include "data/UserSettings.h"
#include "platform/app/Configuration.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/filesystem/File.h"
#include "platform/media/CameraRoll.h"
#include "platform/net/NetworkSettings.h"
#include "platform/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960;
constexpr double kFrameMs = 1000.0 / 51;

// Files, relay and peer group of the benchmark's own; a stored name, so the menu comes up.
struct Environment {
    TempDir dir;
    Environment() {
        File::setApplicationStorageDirectory(dir.path());
        CameraRoll::setPicturesDirectory(dir / "pictures");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        Configuration::setFile({});
        NetworkSettings::setInterfaceAddress("127.0.0.1");
        Main::GROUP = "tavolex-shell-bench-" + std::to_string(::getpid());
        UserSettings settings;
        settings.setUsername("Bench");
        settings.save();
    }
};

struct Shell {
    std::shared_ptr<Stage> stage = make<Stage>(kWidth, kHeight);
    std::shared_ptr<Main> main;
    Renderer renderer;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);

    // Class set-up, construction and the 500 ms step that runs init.
    void start(EventLoop& loop) {
        Main::classSetup();
        main = make<Main>(*stage);
        stage->addChild(main);
        loop.advance(500);
    }
    void paint() { renderer.paintStage(target, *stage); }
    ~Shell() {
        if (main) stage->removeChild(main);
        main.reset();
        Main::classTeardown();
        cairo_surface_destroy(target);
    }
};

// Processor time of this thread in ms: what a busy machine's other work does not add to.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void reportMedian(benchmark::State& state, const std::vector<double>& ms) {
    const double m = median(ms);
    state.counters["median_ms"] = m;
    state.counters["share_of_frame"] = m / kFrameMs;
}

// The manual clock runs the 500 ms step at once, so what is timed is construction, init (and
// the frame ticks and first clouds of those 500 ms) and painting the first frame of the menu.
void BM_StartUpToFirstPaintedMenu(benchmark::State& state) {
    Environment env;
    std::vector<double> ms;
    for (auto _ : state) {
        EventLoop loop(EventLoop::ClockKind::Manual);
        Shell shell;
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
    Environment env;
    EventLoop loop(EventLoop::ClockKind::Manual);
    Shell shell;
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
