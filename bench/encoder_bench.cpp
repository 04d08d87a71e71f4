// The photo encoder side by side with TurboJPEG's one-call compressor on the same ARGB pixels,
// at quality 100 and 4:2:0, for a framed photo (1024 x 791) and a large camera picture
// (4000 x 3000); plus the cost of the per-row ARGB to RGB pass on its own.
#include "encoder/CLibInit.h"
#include "encoder/PixelRow.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// TurboJPEG's own default picks its fast DCT; the encoder keeps libjpeg's default, the accurate one.
void BM_TurboJpegDefault(benchmark::State& state) { turboJpeg(state, 0); }
void BM_TurboJpegAccurateDct(benchmark::State& state) { turboJpeg(state, TJFLAG_ACCURATEDCT); }

// The encoder's per-row work before libjpeg: read the row, pack ARGB to RGB in place.
void BM_ReadAndPackRows(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const ByteArray& pixels = picture(w, h);
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (auto _ : state) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(row.data(), pixels.data() + std::size_t(y) * row.size(), row.size());
            argbRowToRgb(row.data(), std::size_t(w));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}

// The same with a plain byte loop, as the measure of what the packing pass saves.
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
    b->Args({1024, 791})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Encode)->Apply(sizes);
BENCHMARK(BM_TurboJpegDefault)->Apply(sizes);
BENCHMARK(BM_TurboJpegAccurateDct)->Apply(sizes);
BENCHMARK(BM_ReadAndPackRows)->Apply(sizes);
BENCHMARK(BM_ReadAndPackRowsByteLoop)->Apply(sizes);

BENCHMARK_MAIN();
