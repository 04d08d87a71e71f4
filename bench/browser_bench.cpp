// The file browser: opening a big folder up to the painted list, and one frame of scrolling,
// against the frame budget of 51 frames per second.
#include "support/TempDir.h"
#include "platform/core/EventLoop.h"
#include "platform/device/FileBrowser.h"
#include "platform/display/Stage.h"
#include "platform/filesystem/DirectoryListing.h"
#include "platform/filesystem/File.h"
#include "platform/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kWidth = 640, kHeight = 960;
constexpr double kBudgetMs = 1000.0 / 51;

// A folder of `count` songs and a few other files, made once.
const TempDir& bigFolder(int count) {
    static TempDir dir;
    static bool made = false;
    if (!made) {
        for (int i = 0; i < count; ++i) {
            std::ofstream(dir / ("Interpret " + std::to_string(i % 97) + " - Titel " + std::to_string(i) + ".mp3"));
            if (i % 10 == 0) std::ofstream(dir / ("cover " + std::to_string(i) + ".jpg"));
        }
        made = true;
    }
    return dir;
}

struct Screen {
    EventLoop loop{EventLoop::ClockKind::Manual};
    std::shared_ptr<Stage> stage = make<Stage>(kWidth, kHeight);
    std::shared_ptr<FileBrowser> browser;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    Renderer renderer;

    explicit Screen(const std::filesystem::path& folder) : browser(FileBrowser::install(*stage, folder)) {}
    ~Screen() { cairo_surface_destroy(target); }
    void open() {
        auto file = std::make_shared<File>();
        file->browseForOpenMultiple("Songs", {FileFilter("Musik", "*.mp3")});
    }
};

void report(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    double median = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["budget_share"] = median / kBudgetMs;
}

// From the tap on the icon to the first painted frame of the list: reading, sorting, layout, paint.
void BM_OpenFolderOf5000(benchmark::State& state) {
    const TempDir& dir = bigFolder(5000);
    Screen screen(dir.path());
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        screen.open();
        screen.renderer.paintStage(screen.target, *screen.stage);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        screen.browser->scrollTo(0);
        screen.stage->removeChild(screen.browser);
        File::setFilePicker(nullptr);
        screen.browser = FileBrowser::install(*screen.stage, dir.path());
        state.ResumeTiming();
    }
    report(state, ms);
}
BENCHMARK(BM_OpenFolderOf5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading and sorting alone, the part of the opening that grows with the folder.
void BM_ListFolderOf5000(benchmark::State& state) {
    const TempDir& dir = bigFolder(5000);
    for (auto _ : state) benchmark::DoNotOptimize(DirectoryListing::read(dir.path(), {FileFilter("Musik", "*.mp3")}));
}
BENCHMARK(BM_ListFolderOf5000)->Unit(benchmark::kMillisecond);

// One frame of a finger scrolling the list: 7 pixels further, then the paint.
void BM_ScrollFrame(benchmark::State& state) {
    const TempDir& dir = bigFolder(5000);
    Screen screen(dir.path());
    screen.open();
    screen.renderer.paintStage(screen.target, *screen.stage);
    std::vector<double> ms;
    double position = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        position += 7;
        if (position > 400000) position = 0;  // the end of the list is near: start again
        screen.browser->scrollTo(position);
        screen.renderer.paintStage(screen.target, *screen.stage);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    report(state, ms);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
