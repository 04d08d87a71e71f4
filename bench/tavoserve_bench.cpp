// The server's song-list answer once the tags are known, for an untouched folder and after a
// change in it. Compare 100 with 1000 songs for the growth.
#include "SongLibrary.h"
#include "platform/core/EventLoop.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

class SongFolder {
public:
    explicit SongFolder(int songs) {
        std::string pattern = (fs::temp_directory_path() / "tavoserve-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _dir = pattern;
        for (int i = 0; i < songs; ++i) std::ofstream(_dir / ("song_" + std::to_string(i) + ".mp3")) << i;
    }
    ~SongFolder() { fs::remove_all(_dir); }
    const fs::path& dir() const { return _dir; }

private:
    fs::path _dir;
};

// Turns the loop without sleeping, so that no idle wait follows the answer.
void waitFor(platform::EventLoop& loop, const std::function<bool()>& done) {
    double end = loop.now() + 10000;
    while (!done()) {
        if (loop.now() > end) throw std::runtime_error("no answer");
        loop.runOnce(0);
    }
}

// Tags that differ per file, so that the list really sorts.
TagCache::Tags tagsOf(const std::string& path) {
    std::string stem = fs::path(path).stem().string();
    std::size_t n = std::stoul(stem.substr(5));
    return platform::ID3Info{"Titel " + std::to_string((n * 7919) % 1000), "Kapelle " + std::to_string(n % 37)};
}

void BM_SongListAnswer(benchmark::State& state) {
    SongFolder folder(int(state.range(0)));
    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    SongLibrary songs(folder.dir(), tagsOf);
    // From the request to the answer in hand; the loop's idle wait after it does not count.
    using Clock = std::chrono::steady_clock;
    auto ask = [&] {
        std::optional<Clock::time_point> answeredAt;
        std::size_t bytes = 0;
        auto start = Clock::now();
        songs.request([&](const std::string& list) {
            answeredAt = Clock::now();
            bytes = list.size();
        });
        waitFor(loop, [&] { return answeredAt.has_value(); });
        return std::pair{std::chrono::duration<double>(*answeredAt - start).count(), bytes};
    };
    ask();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto [seconds, size] = ask();
        state.SetIterationTime(seconds);
        bytes = size;
    }
    state.counters["list_bytes"] = double(bytes);
}
BENCHMARK(BM_SongListAnswer)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same after a change in the folder: a fresh listing on the worker, then the answer.
void BM_SongListAnswerAfterAChange(benchmark::State& state) {
    SongFolder folder(int(state.range(0)));
    platform::EventLoop loop(platform::EventLoop::ClockKind::Real);
    SongLibrary songs(folder.dir(), tagsOf);
    using Clock = std::chrono::steady_clock;
    auto ask = [&] {
        std::optional<Clock::time_point> answeredAt;
        auto start = Clock::now();
        songs.request([&](const std::string&) { answeredAt = Clock::now(); });
        waitFor(loop, [&] { return answeredAt.has_value(); });
        return std::chrono::duration<double>(*answeredAt - start).count();
    };
    ask();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Touches one song: the folder is listed again, that one file's tags read again.
        std::ofstream(folder.dir() / "song_0.mp3") << ++n;
        state.ResumeTiming();
        state.SetIterationTime(ask());
    }
}
BENCHMARK(BM_SongListAnswerAfterAChange)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The part of an answer spent on the worker: one look at the folder.
void BM_SongFolderListing(benchmark::State& state) {
    SongFolder folder(int(state.range(0)));
    MediaFolder songs(folder.dir(), {".mp3"});
    for (auto _ : state) benchmark::DoNotOptimize(songs.list());
}
BENCHMARK(BM_SongFolderListing)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
