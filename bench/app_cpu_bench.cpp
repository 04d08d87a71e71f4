// The running application's processor time on the menu at 640 x 960, in a real window: while
// the window shows, then while it is hidden (frames and timers go on, nothing is painted).
// Needs a display; run it under `xvfb-run -a -s "-screen 0 1024x1024x24"`. Prints each share
// of one core and its ratio to the goal, and the time of a whole-frame copy as the machine's pace.
#include "harness/BenchEnvironment.h"
#include "app/Main.h"
#include "platform/app/NativeApplication.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Random.h"
#include "platform/display/Stage.h"
#include "platform/host/DisplayUnavailable.h"
#include "platform/host/SdlHost.h"

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace platform;

namespace {

constexpr double kWarmUpMs = 7000;  // all ten clouds in
constexpr double kWindowMs = 10000;
constexpr double kShownGoal = 0.06, kHiddenGoal = 0.01;

double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The machine's pace, as a yardstick for the shares: the median time of copying a whole frame.
double frameCopyMs() {
    std::vector<std::uint8_t> from(std::size_t(640) * 960 * 4, 1), to(from.size());
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), to.size());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        from[std::size_t(i)] = to[std::size_t(i) + 1];
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

SDL_Window* theWindow() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

}  // namespace

int main() {
    BenchEnvironment home("app-cpu");

    // The same clouds on every run, as in shell_bench.
    seedRandom(14);
    EventLoop loop;
    auto stage = make<Stage>(640, 960, 51);
    stage->setColor(0xFFFFFF);
    std::unique_ptr<SdlHost> host;
    try {
        // At zoom 1 the window is 640 x 960 on any screen that holds it, as on the phone.
        host = std::make_unique<SdlHost>(loop, *stage, SdlHost::Options{false, 1});
    } catch (const DisplayUnavailable& e) {
        std::fprintf(stderr, "app_cpu_bench: %s (run it under xvfb-run)\n", e.what());
        return 1;
    }
    Main::classSetup();
    auto main = make<Main>(*stage);
    stage->addChild(main);

    double cpu0 = 0, shown = 0, hidden = 0;
    std::uint64_t paints0 = 0, paintsShown = 0, paintsHidden = 0, frames0 = 0, framesHidden = 0;
    loop.setTimeout([&] {
        cpu0 = processSeconds();
        paints0 = host->paintCount();
    }, kWarmUpMs);
    loop.setTimeout([&] {
        const double now = processSeconds();
        shown = (now - cpu0) / (kWindowMs / 1000);
        paintsShown = host->paintCount() - paints0;
        if (SDL_Window* w = theWindow()) SDL_HideWindow(w);
    }, kWarmUpMs + kWindowMs);
    loop.setTimeout([&] {  // a moment for the window to go
        cpu0 = processSeconds();
        paints0 = host->paintCount();
        frames0 = loop.frameCount();
    }, kWarmUpMs + kWindowMs + 500);
    loop.setTimeout([&] {
        hidden = (processSeconds() - cpu0) / (kWindowMs / 1000);
        paintsHidden = host->paintCount() - paints0;
        framesHidden = loop.frameCount() - frames0;
        nativeApplication().requestExit(0, false);
    }, kWarmUpMs + 2 * kWindowMs + 500);
    host->run();
    const double copyMs = frameCopyMs();
    stage->removeChild(main);
    main.reset();
    Main::classTeardown();

    std::printf("menu at 640x960, window shown:  %5.2f %% of a core (%llu frames painted in %.0f s), %.2f of the %.0f %% goal\n",
                100 * shown, static_cast<unsigned long long>(paintsShown), kWindowMs / 1000, shown / kShownGoal,
                100 * kShownGoal);
    std::printf("menu at 640x960, window hidden: %5.2f %% of a core (%llu painted, %llu frames run), %.2f of the %.0f %% goal\n",
                100 * hidden, static_cast<unsigned long long>(paintsHidden),
                static_cast<unsigned long long>(framesHidden), hidden / kHiddenGoal, 100 * kHiddenGoal);
    std::printf("a whole-frame copy took %.3f ms on this run\n", copyMs);
    return 0;
}
