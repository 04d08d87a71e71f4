// The server's song-list answer once the tags are known: a fresh look at the folder on the
// worker, then the list text. Compare 100 with 1000 songs for the growth.
#include "SongLibrary.h"
#include "platform/core/EventLoop.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    auto ask = [&] {
        bool answered = false;
        std::size_t bytes = 0;
        songs.request([&](const std::string& list) {
            answered = true;
            bytes = list.size();
        });
        if (!loop.runUntil([&] { return answered; }, 10000)) throw std::runtime_error("no answer");
        return bytes;
    };
    ask();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = ask();
    state.counters["list_bytes"] = double(bytes);
}
BENCHMARK(BM_SongListAnswer)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
