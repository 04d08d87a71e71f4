// The photo encoder side by side with TurboJPEG's one-call compressor on the same ARGB pixels,
// at quality 100 and 4:2:0, for a stage-sized picture (640 x 960), a framed photo (1024 x 791),
// a camera picture (2048 x 1536) and a large one (4000 x 3000); plus the cost of the per-row
// ARGB to RGB pass on its own. BM_EncodeAgainstTurboJpeg takes turns between them in one run,
// so that a busy machine slows both alike, and reports the ratio (see there).
#include "encoder/CLibInit.h"
#include "encoder/PixelRow.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using platform::ByteArray;

namespace {

// Photo-like content: soft light, a few hard edges, some texture and sensor grain. The kind of
// content decides how much the entropy coder has to do at quality 100, so it is not flat.
const ByteArray& picture(int width, int height) {
    static std::map<std::pair<int, int>, ByteArray> cache;
    auto key = std::make_pair(width, height);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::mt19937 rng(42);
    std::normal_distribution<double> grain(0, 2.5);
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    auto at = bytes.begin();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            double light = 0.55 + 0.35 * std::sin(3.1 * u + 1.3) * std::cos(2.2 * v);
            double texture = 18 * std::sin(x * 0.21 + std::sin(y * 0.07) * 3) * std::cos(y * 0.17);
            double edge = (std::hypot(u - 0.4, v - 0.5) < 0.22) ? 55 : 0;
            auto channel = [&](double base) {
                return std::uint8_t(std::clamp(base * light + texture + edge + grain(rng), 0.0, 255.0));
            };
            *at++ = 255;
            *at++ = channel(230);
            *at++ = channel(190);
            *at++ = channel(150);
        }
    return cache.emplace(key, ByteArray(std::move(bytes))).first->second;
}

// Height field of the stream's baseline frame header.
int scanlines(const std::uint8_t* jpeg, std::size_t size) {
    for (std::size_t i = 2; i + 8 < size && jpeg[i] == 0xFF;) {
        std::size_t len = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xC0) return (jpeg[i + 5] << 8) | jpeg[i + 6];
        i += 2 + len;
    }
    return -1;
}

void BM_Encode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    ByteArray pixels = picture(w, h);
    ByteArray out;
    const EncoderLibrary lib = CLibInit().init();
    for (auto _ : state) {
        pixels.setPosition(0);
        lib.encode(pixels, out, w, h, 100);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(out.length());
    state.counters["scanlines"] = scanlines(out.data(), out.length());
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}

void turboJpeg(benchmark::State& state, int flags) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const ByteArray& pixels = picture(w, h);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        if (tjCompress2(tj, pixels.data(), w, 0, h, TJPF_ARGB, &jpeg, &size, TJSAMP_420, 100, flags) != 0)
            throw std::runtime_error(tjGetErrorStr2(tj));
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["bytes"] = double(size);
    state.counters["scanlines"] = scanlines(jpeg, size);
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
    tjFree(jpeg);
    tjDestroy(tj);
}

// At quality 96 and above TurboJPEG chooses the accurate DCT on its own (below it, the fast one),
// so at quality 100 both runs give the same bytes; the encoder keeps libjpeg's default, the
// accurate DCT, at every quality.
void BM_TurboJpegDefault(benchmark::State& state) { turboJpeg(state, 0); }
void BM_TurboJpegAccurateDct(benchmark::State& state) { turboJpeg(state, TJFLAG_ACCURATEDCT); }

// Processor time of this thread: what a busy machine's other work does not add to.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::size_t(q * double(v.size() - 1) + 0.5)];
}

// The encoder and tjCompress2 in turns on the same pixels, with a third contender: the encoder
// on a pixel buffer one byte short, which takes the row-by-row way (each row read into the row
// buffer, packed to RGB in place and passed alone), as the measure of what the direct way saves.
// The order of the three rotates from round to round, so that none always finds the pixels in
// the cache. Each round gives a ratio of neighbours in time, so that the machine's load, which
// drifts over a run, slows both sides of a ratio alike; `ratio` is their median, with the
// quartiles, and `ratio_of_medians` the ratio of the medians of processor time. The first round
// warms up and is not counted. A run goes on for at least MIN_ROUNDS rounds and MIN_SECONDS.
// It fails unless the encoder's bytes are tjCompress2's.
void BM_EncodeAgainstTurboJpeg(benchmark::State& state) {
    constexpr int MIN_ROUNDS = 41;
    constexpr double MIN_SECONDS = 8;
    const int w = int(state.range(0)), h = int(state.range(1));
    ByteArray pixels = picture(w, h);
    ByteArray shortPixels(std::vector<std::uint8_t>(pixels.bytes().begin(), pixels.bytes().end() - 1));
    ByteArray out, shortOut;
    const EncoderLibrary lib = CLibInit().init();
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    auto compress = [&](int flags) {
        if (tjCompress2(tj, pixels.data(), w, 0, h, TJPF_ARGB, &jpeg, &size, TJSAMP_420, 100, flags) != 0)
            throw std::runtime_error(tjGetErrorStr2(tj));
    };
    compress(TJFLAG_ACCURATEDCT);
    const std::vector<std::uint8_t> accurate(jpeg, jpeg + size);
    compress(0);
    const bool tjDefaultIsAccurate = accurate == std::vector<std::uint8_t>(jpeg, jpeg + size);

    std::vector<double> ours, theirs, packed, ratios, packedRatios;
    const std::function<void()> contenders[3] = {
        [&] {
            pixels.setPosition(0);
            lib.encode(pixels, out, w, h, 100);
        },
        [&] { compress(0); },
        [&] {
            shortPixels.setPosition(0);
            lib.encode(shortPixels, shortOut, w, h, 100);
        },
    };
    for (auto _ : state) {
        const double start = threadMs();
        for (int round = 0; round <= MIN_ROUNDS || threadMs() - start < MIN_SECONDS * 1000; ++round) {
            double ms[3];
            for (int i = 0; i < 3; ++i) {
                const int who = (round + i) % 3;
                const double t0 = threadMs();
                contenders[who]();
                ms[who] = threadMs() - t0;
            }
            if (round == 0) continue;
            ours.push_back(ms[0]);
            theirs.push_back(ms[1]);
            packed.push_back(ms[2]);
            ratios.push_back(ms[0] / ms[1]);
            packedRatios.push_back(ms[2] / ms[1]);
        }
        state.SetIterationTime(quantile(ours, 0.5) / 1000);
    }
    const bool sameBytes = std::equal(out.bytes().begin(), out.bytes().end(), jpeg, jpeg + size);
    state.counters["rounds"] = double(ratios.size());
    state.counters["encode_ms"] = quantile(ours, 0.5);
    state.counters["tjCompress2_ms"] = quantile(theirs, 0.5);
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["ratio_of_medians"] = quantile(ours, 0.5) / quantile(theirs, 0.5);
    state.counters["row_by_row_ratio"] = quantile(packedRatios, 0.5);
    state.counters["tj_default_is_accurate"] = tjDefaultIsAccurate;
    state.counters["same_bytes_as_tj"] = sameBytes;
    state.counters["bytes"] = double(out.length());
    tjFree(jpeg);
    tjDestroy(tj);
    if (!sameBytes) state.SkipWithError("the encoder's bytes differ from tjCompress2's");
}

// The encoder's per-row work before libjpeg: pack each row of the pixel buffer into the row buffer.
void BM_PackRows(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const ByteArray& pixels = picture(w, h);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (auto _ : state) {
        for (int y = 0; y < h; ++y) {
            argbRowToRgb(pixels.data() + std::size_t(y) * row.size(), row.data(), std::size_t(w));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}

// The former way with a plain byte loop (copy the row, then pack it in place), as the measure of
// what the packing pass saves.
void BM_ReadAndPackRowsByteLoop(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const ByteArray& pixels = picture(w, h);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (auto _ : state) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(row.data(), pixels.data() + std::size_t(y) * row.size(), row.size());
            std::uint8_t* r = row.data();
            for (int k = 0; k < w; ++k) {
                r[3 * k] = r[4 * k + 1];
                r[3 * k + 1] = r[4 * k + 2];
                r[3 * k + 2] = r[4 * k + 3];
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 960})->Args({1024, 791})->Args({2048, 1536})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_EncodeAgainstTurboJpeg)->Apply(sizes)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Encode)->Apply(sizes);
BENCHMARK(BM_TurboJpegDefault)->Apply(sizes);
BENCHMARK(BM_TurboJpegAccurateDct)->Apply(sizes);
BENCHMARK(BM_PackRows)->Apply(sizes);
BENCHMARK(BM_ReadAndPackRowsByteLoop)->Apply(sizes);

BENCHMARK_MAIN();
