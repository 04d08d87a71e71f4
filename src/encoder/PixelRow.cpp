#include "encoder/PixelRow.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVOLEX_PIXELROW_SSSE3 1
#endif

namespace {

// A forward copy is safe in place: every byte's source lies k + 1 bytes after its destination.
void packBytes(const std::uint8_t* argb, std::uint8_t* rgb, std::size_t from, std::size_t width) {
    for (std::size_t k = from; k < width; ++k) {
        rgb[3 * k] = argb[4 * k + 1];
        rgb[3 * k + 1] = argb[4 * k + 2];
        rgb[3 * k + 2] = argb[4 * k + 3];
    }
}

#ifdef TAVOLEX_PIXELROW_SSSE3
// 16 pixels per step: four 16-byte loads, four shuffles, three 16-byte stores. In place, the
// stores of a step end before the next step's loads begin (3k + 48 <= 4k + 64); no load reaches
// past byte 4 x width nor a store past byte 3 x width, so the result equals the byte loop's.
// Returns the pixels done.
__attribute__((target("ssse3"))) std::size_t packSsse3(const std::uint8_t* argb, std::uint8_t* rgb,
                                                       std::size_t width) {
    const __m128i drop = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    std::size_t k = 0;
    for (; k + 16 <= width; k += 16) {
        const std::uint8_t* src = argb + 4 * k;
        __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), drop);
        __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), drop);
        __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)), drop);
        __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)), drop);
        std::uint8_t* dst = rgb + 3 * k;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    return k;
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

void argbRowToRgb(const std::uint8_t* argb, std::uint8_t* rgb, std::size_t width) {
    std::size_t done = 0;
#ifdef TAVOLEX_PIXELROW_SSSE3
    if (hasSsse3()) done = packSsse3(argb, rgb, width);
#endif
    packBytes(argb, rgb, done, width);
}
