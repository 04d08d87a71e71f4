#include "platform/render/BilinearBlit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr int kFraction = 16;  // bits after the point of the sample positions
constexpr std::int64_t kOne = std::int64_t(1) << kFraction;

// Pixman's bilinear interpolation (7-bit weights, truncated), two channels per 64-bit lane.
inline std::uint32_t interpolate(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br,
                                 std::uint64_t wx, std::uint64_t wy) {
    wx <<= 1;
    wy <<= 1;
    const std::uint64_t wxy = wx * wy, wxiy = wx * (256 - wy), wixy = (256 - wx) * wy,
                        wixiy = (256 - wx) * (256 - wy);
    auto ab = [](std::uint64_t p) { return p & 0xff0000ffull; };
    auto rg = [](std::uint64_t p) { return ((p << 16) & 0x000000ff00000000ull) | (p & 0x0000ff00ull); };
    std::uint64_t f = ab(tl) * wixiy + ab(tr) * wxiy + ab(bl) * wixy + ab(br) * wxy;
    std::uint64_t r = f & 0x0000ff0000ff0000ull;
    f = rg(tl) * wixiy + rg(tr) * wxiy + rg(bl) * wixy + rg(br) * wxy;
    r |= ((f >> 16) & 0x000000ff00000000ull) | (f & 0xff000000ull);
    return std::uint32_t(r >> 16);
}

// The same from two pixel pairs side by side in memory (top: tl, tr; bottom: bl, br), with
// SSE2 where there is: the vertical step in 16 bits, the horizontal one in 32, truncated at
// the end, which gives pixman's sums exactly.
inline std::uint32_t interpolatePairs(const std::uint32_t* top, const std::uint32_t* bottom, std::uint64_t wx,
                                      std::uint64_t wy) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(t, _mm_set1_epi16(short(128 - wy))),
                                    _mm_mullo_epi16(b, _mm_set1_epi16(short(wy))));
    const __m128i leftRight = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
    __m128i s = _mm_srli_epi32(_mm_madd_epi16(leftRight, _mm_set1_epi32(int((wx << 16) | (128 - wx)))), 14);
    s = _mm_packs_epi32(s, s);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(s, s)));
#else
    return interpolate(top[0], top[1], bottom[0], bottom[1], wx, wy);
#endif
}

#if defined(__SSE2__)
// Four samples side by side: pixel k of the result from pairs k, k + 1 of `top` and `bottom`,
// each exactly as interpolatePairs gives it.
inline __m128i interpolateFour(const std::uint32_t* top, const std::uint32_t* bottom, std::uint64_t wx,
                               std::uint64_t wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 1));
    const __m128i wTop = _mm_set1_epi16(short(128 - wy)), wBottom = _mm_set1_epi16(short(wy));
    auto vertical = [&](__m128i t, __m128i u) {
        return _mm_add_epi16(_mm_mullo_epi16(t, wTop), _mm_mullo_epi16(u, wBottom));
    };
    const __m128i leftLo = vertical(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i leftHi = vertical(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero));
    const __m128i rightLo = vertical(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i rightHi = vertical(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(d, zero));
    const __m128i weights = _mm_set1_epi32(int((wx << 16) | (128 - wx)));
    auto horizontal = [&](__m128i leftRight) { return _mm_srli_epi32(_mm_madd_epi16(leftRight, weights), 14); };
    const __m128i p01 = _mm_packs_epi32(horizontal(_mm_unpacklo_epi16(leftLo, rightLo)),
                                        horizontal(_mm_unpackhi_epi16(leftLo, rightLo)));
    const __m128i p23 = _mm_packs_epi32(horizontal(_mm_unpacklo_epi16(leftHi, rightHi)),
                                        horizontal(_mm_unpackhi_epi16(leftHi, rightHi)));
    return _mm_packus_epi16(p01, p23);
}
#endif

// Whether both pairs are wholly transparent (nothing to sample).
inline bool clear(const std::uint32_t* top, const std::uint32_t* bottom) {
    return (top[0] | top[1] | bottom[0] | bottom[1]) == 0;
}

// Each channel times a / 255, rounded as pixman rounds.
inline std::uint32_t multiply(std::uint32_t x, std::uint32_t a) {
    std::uint32_t rb = (x & 0xff00ff) * a + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
    std::uint32_t ag = ((x >> 8) & 0xff00ff) * a + 0x800080;
    ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
    return rb | ag;
}

inline std::uint32_t addSaturated(std::uint32_t x, std::uint32_t y) {
    std::uint32_t rb = (x & 0xff00ff) + (y & 0xff00ff);
    rb = (rb | (0x1000100 - ((rb >> 8) & 0xff00ff))) & 0xff00ff;
    std::uint32_t ag = ((x >> 8) & 0xff00ff) + ((y >> 8) & 0xff00ff);
    ag = (ag | (0x1000100 - ((ag >> 8) & 0xff00ff))) & 0xff00ff;
    return rb | (ag << 8);
}

// The whole x for which lo <= a + b x < hi, widened by one on each side (the caller checks each
// pixel exactly); false when there is none in [from, to).
bool span(double a, double b, double lo, double hi, int& from, int& to) {
    if (b == 0) return a >= lo - 1 && a < hi + 1;
    double x1 = (lo - a) / b, x2 = (hi - a) / b;
    if (x1 > x2) std::swap(x1, x2);
    const double first = std::floor(x1) - 1, end = std::ceil(x2) + 2;
    if (!(first < to && end > from)) return false;
    if (first > from) from = int(first);
    if (end < to) to = int(end);
    return from < to;
}

struct Source {
    const std::uint32_t* pixels;
    std::ptrdiff_t stride;  // in pixels
    int width, height;

    std::uint32_t at(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[y * stride + x] : 0;
    }
};

// Which 8 x 8 tiles of an image hold something a sample can take: tile (i, j) is marked when a
// pixel of [8i, 8i + 9) x [8j, 8j + 9) is not transparent, so that a sample whose top left tap
// lies in the tile sees all its taps covered. Lets mostly clear images (rays, clouds) be walked
// without reading their memory. Kept with the image, which must not change once painted.
struct UsedTiles {
    static constexpr int kShift = 3;
    int columns = 0;
    std::vector<std::uint8_t> marks;

    bool used(std::int64_t px, std::int64_t py) const {
        return marks[std::size_t((py >> kShift) * columns + (px >> kShift))] != 0;
    }
};
const cairo_user_data_key_t kUsedTiles{};

const UsedTiles* usedTiles(cairo_surface_t* image, const Source& src) {
    if (auto* t = static_cast<const UsedTiles*>(cairo_surface_get_user_data(image, &kUsedTiles))) return t;
    auto* t = new UsedTiles;
    t->columns = (src.width >> UsedTiles::kShift) + 1;
    const int rows = (src.height >> UsedTiles::kShift) + 1;
    t->marks.assign(std::size_t(t->columns) * rows, 0);
    for (int y = 0; y < src.height; ++y) {
        const std::uint32_t* row = src.pixels + y * src.stride;
        for (int x = 0; x < src.width; ++x) {
            if (!row[x]) continue;
            const int x1 = x >> UsedTiles::kShift, y1 = y >> UsedTiles::kShift;
            const int x0 = std::max(x - 1, 0) >> UsedTiles::kShift, y0 = std::max(y - 1, 0) >> UsedTiles::kShift;
            t->marks[std::size_t(y1 * t->columns + x1)] = t->marks[std::size_t(y1 * t->columns + x0)] =
                t->marks[std::size_t(y0 * t->columns + x1)] = t->marks[std::size_t(y0 * t->columns + x0)] = 1;
        }
    }
    if (cairo_surface_set_user_data(image, &kUsedTiles, t, [](void* p) { delete static_cast<UsedTiles*>(p); }) !=
        CAIRO_STATUS_SUCCESS) {
        delete t;
        return nullptr;
    }
    return t;
}

// How many steps of `step` a position `at` (0 or more) takes to leave its tile (at least one).
inline int stepsInTile(std::int64_t at, std::int64_t step) {
    constexpr std::int64_t kTile = std::int64_t(1) << (kFraction + UsedTiles::kShift);
    const std::int64_t start = at & ~(kTile - 1);
    std::int64_t k;
    if (step > 0)
        k = (start + kTile - at + step - 1) / step;
    else if (step < 0)
        k = (at - start) / -step + 1;
    else
        return 1 << 30;
    return int(std::clamp<std::int64_t>(k, 1, 1 << 30));
}

// The sample position of device pixel x for an image whose origin lies at device x0: the
// image point under the pixel's centre less half a pixel, in fixed point.
std::int64_t fixedPoint(double v) { return std::int64_t(std::llround(v * double(kOne))); }


// Row j of `image` resampled at a fraction of a pixel (see BilinearBlit::shifted): its pixels
// [i0, i1) into out[0, i1 - i0). Every pixel is computed from its own taps alone, so any part
// of a row comes out as it does within the whole row.
void shiftedRow(const Source& src, const UsedTiles* tiles, const BilinearBlit::Shift& shift, int j, int i0, int i1,
                std::uint32_t* out) {
    std::uint32_t* o = out - i0;  // o[i] is pixel i
    const std::uint64_t wx = std::uint64_t(shift.wx), wy = std::uint64_t(shift.wy);
    auto border = [&](int i) {
        return interpolate(src.at(i - 1, j - 1), src.at(i, j - 1), src.at(i - 1, j), src.at(i, j), wx, wy);
    };
    int i = i0;
    if (j == 0 || j == src.height) {
        for (; i < i1; ++i) o[i] = border(i);
    } else {
        const std::uint32_t* top = src.pixels + std::ptrdiff_t(j - 1) * src.stride;
        if (i == 0) o[i++] = border(0);
        const int inner = std::min(i1, src.width);
#if defined(__SSE2__)
        // Four pixels a step; their top left taps lie in at most two tiles.
        for (; i + 4 <= inner; i += 4) {
            __m128i four = _mm_setzero_si128();
            if (!tiles || tiles->used(i - 1, j - 1) || tiles->used(i + 2, j - 1))
                four = interpolateFour(top + i - 1, top + i - 1 + src.stride, wx, wy);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), four);
        }
#endif
        for (; i < inner; ++i) {
            const std::uint32_t* p = top + i - 1;
            o[i] = clear(p, p + src.stride) ? 0 : interpolatePairs(p, p + src.stride, wx, wy);
        }
        if (i < i1) o[i] = border(i);
    }
    // The border pixels lie partly outside the image: like Cairo's clip to the image, they show
    // only the part they cover (the columns' share first, then the rows').
    auto cover = [](int w) { return std::uint32_t((w * 255 + 64) / 128); };
    if (i0 == 0) o[0] = multiply(o[0], cover(shift.wx));
    if (i1 == src.width + 1) o[src.width] = multiply(o[src.width], cover(128 - shift.wx));
    if (j == 0 || j == src.height) {
        const std::uint32_t share = cover(j == 0 ? shift.wy : 128 - shift.wy);
        for (i = i0; i < i1; ++i) o[i] = multiply(o[i], share);
    }
}

// Composites n pixels OVER a target row with the mask alpha a8, rounded as pixman rounds;
// `opaqueTarget` gives an RGB24 target's pixels their alpha.
void overSpan(std::uint32_t* to, const std::uint32_t* from, int n, std::uint32_t a8, std::uint32_t opaqueTarget) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), k257 = _mm_set1_epi16(0x101),
                  full = _mm_set1_epi16(0xff), mask = _mm_set1_epi16(short(a8)), opaque = _mm_set1_epi32(int(opaqueTarget));
    // x * a / 255 in each 16-bit lane, as pixman computes it.
    auto mul = [&](__m128i x, __m128i a) { return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(x, a), half), k257); };
    auto alphaOf = [](__m128i x) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    };
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (a8 != 255)
            s = _mm_packus_epi16(mul(_mm_unpacklo_epi8(s, zero), mask), mul(_mm_unpackhi_epi8(s, zero), mask));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
        __m128i* d = reinterpret_cast<__m128i*>(to + i);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_cmpeq_epi8(zero, zero))) & 0x8888) == 0x8888) {
            _mm_storeu_si128(d, s);
            continue;
        }
        const __m128i t = _mm_or_si128(_mm_loadu_si128(d), opaque);
        const __m128i lo = mul(_mm_unpacklo_epi8(t, zero), _mm_sub_epi16(full, alphaOf(_mm_unpacklo_epi8(s, zero))));
        const __m128i hi = mul(_mm_unpackhi_epi8(t, zero), _mm_sub_epi16(full, alphaOf(_mm_unpackhi_epi8(s, zero))));
        _mm_storeu_si128(d, _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < n; ++i) {
        std::uint32_t s = from[i];
        if (a8 != 255) s = multiply(s, a8);
        const std::uint32_t sa = s >> 24;
        if (sa == 255)
            to[i] = s;
        else if (s)
            to[i] = addSaturated(multiply(to[i] | opaqueTarget, 255 - sa), s);
    }
}

// The rectangle of an image whose pixels are all opaque (a large one, not always the largest;
// empty when there is none), and whether each of its rows there is one colour (a vertical
// gradient, as skies are). Kept with the image, which must not change once painted.
struct OpaqueArea {
    cairo_rectangle_int_t rect;
    bool uniformRows;
};
const cairo_user_data_key_t kOpaqueArea{};

OpaqueArea opaqueAreaOf(cairo_surface_t* image, const Source& src) {
    if (auto* a = static_cast<const OpaqueArea*>(cairo_surface_get_user_data(image, &kOpaqueArea))) return *a;
    auto at = [&](int x, int y) { return src.pixels[std::ptrdiff_t(y) * src.stride + x]; };
    auto opaque = [&](int x, int y) { return (at(x, y) >> 24) == 255; };
    int x1 = 0, y1 = 0, x2 = src.width, y2 = src.height;
    // The side holding the most pixels that are not opaque is cut off, until none holds any:
    // a rounded or shaded edge on one side does not cost the rows across it.
    auto rowClear = [&](int y) {
        int n = 0;
        for (int x = x1; x < x2; ++x) n += !opaque(x, y);
        return n;
    };
    auto columnClear = [&](int x) {
        int n = 0;
        for (int y = y1; y < y2; ++y) n += !opaque(x, y);
        return n;
    };
    while (x1 < x2 && y1 < y2) {
        const int top = rowClear(y1), bottom = rowClear(y2 - 1), left = columnClear(x1), right = columnClear(x2 - 1);
        const int most = std::max({top, bottom, left, right});
        if (most == 0) break;
        if (top == most) ++y1;
        else if (bottom == most) --y2;
        else if (left == most) ++x1;
        else --x2;
    }
    auto* a = new OpaqueArea{{x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)}, false};
    if (a->rect.width == 0 || a->rect.height == 0) {
        a->rect = {0, 0, 0, 0};
    } else {
        a->uniformRows = true;
        for (int y = y1; y < y2 && a->uniformRows; ++y)
            for (int x = x1 + 1; x < x2 && a->uniformRows; ++x) a->uniformRows = at(x, y) == at(x1, y);
    }
    const OpaqueArea area = *a;
    if (cairo_surface_set_user_data(image, &kOpaqueArea, a, [](void* p) { delete static_cast<OpaqueArea*>(p); }) !=
        CAIRO_STATUS_SUCCESS)
        delete a;
    return area;
}

// What a paint onto `cr` may change: the target's pixels and the clip in whole device pixels.
struct Target {
    std::uint32_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;  // in pixels
    int width = 0, height = 0;
    std::uint32_t opaque = 0;  // the alpha its pixels have without storing it (RGB24)
    cairo_rectangle_list_t* clip = nullptr;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (clip) cairo_rectangle_list_destroy(clip);
    }

    // False where the blit cannot stand in for Cairo: a target that is not a 32-bit image or
    // is a group, one with a device offset, or a clip that is not whole pixels.
    bool open(cairo_t* cr) {
        cairo_surface_t* target = cairo_get_target(cr);
        if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
            return false;
        const cairo_format_t format = cairo_image_surface_get_format(target);
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
        double ox = 0, oy = 0;
        cairo_surface_get_device_offset(target, &ox, &oy);
        if (ox != 0 || oy != 0) return false;
        width = cairo_image_surface_get_width(target);
        height = cairo_image_surface_get_height(target);
        // The target's bounds make an unclipped context give one rectangle.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        clip = cairo_copy_clip_rectangle_list(cr);
        cairo_restore(cr);
        if (clip->status != CAIRO_STATUS_SUCCESS) return false;
        cairo_surface_flush(target);
        pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target));
        stride = cairo_image_surface_get_stride(target) / 4;
        opaque = format == CAIRO_FORMAT_RGB24 ? 0xff000000u : 0;
        return true;
    }
};

// The source of a blit: premultiplied ARGB32 image pixels.
bool openSource(cairo_surface_t* image, Source& src) {
    if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return false;
    cairo_surface_flush(image);
    src = {reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image)),
           cairo_image_surface_get_stride(image) / 4, cairo_image_surface_get_width(image),
           cairo_image_surface_get_height(image)};
    return true;
}

// The mask alpha as Cairo hands it to pixman.
std::uint32_t maskAlpha(double alpha) { return std::uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 65535)) >> 8; }

}  // namespace

bool BilinearBlit::shiftOf(const cairo_matrix_t& m, Shift& shift) {
    auto near = [](double v, double to) { return std::abs(v - to) < 1e-9; };
    if (!(near(m.xx, 1) && near(m.yy, 1) && near(m.xy, 0) && near(m.yx, 0)) ||
        !(std::abs(m.x0) < 1e7 && std::abs(m.y0) < 1e7))
        return false;
    // As in paint: pixel x samples at x - x0 (the half pixels cancel), in steps of exactly one.
    const std::int64_t u = fixedPoint(-m.x0), v = fixedPoint(-m.y0);
    shift = {int(-(u >> kFraction)), int(-(v >> kFraction)), int((u >> (kFraction - 7)) & 127),
             int((v >> (kFraction - 7)) & 127)};
    return true;
}

cairo_surface_t* BilinearBlit::shifted(cairo_surface_t* image, const Shift& shift, cairo_surface_t* reuse) {
    Source src{};
    if (!openSource(image, src)) {
        if (reuse) cairo_surface_destroy(reuse);
        return nullptr;
    }
    cairo_surface_t* out = reuse;
    if (out && (cairo_image_surface_get_width(out) != src.width + 1 ||
                cairo_image_surface_get_height(out) != src.height + 1 ||
                cairo_image_surface_get_format(out) != CAIRO_FORMAT_ARGB32)) {
        cairo_surface_destroy(out);
        out = nullptr;
    }
    if (!out) out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.width + 1, src.height + 1);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(out);
    const UsedTiles* tiles = usedTiles(image, src);
    auto* to = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(out));
    const std::ptrdiff_t toStride = cairo_image_surface_get_stride(out) / 4;
    for (int j = 0; j <= src.height; ++j) shiftedRow(src, tiles, shift, j, 0, src.width + 1, to + j * toStride);
    cairo_surface_mark_dirty(out);
    return out;
}

bool BilinearBlit::paintShifted(cairo_t* cr, cairo_surface_t* image, const Shift& shift, double alpha) {
    Source src{};
    Target target;
    if (!openSource(image, src) || !target.open(cr)) return false;
    const UsedTiles* tiles = usedTiles(image, src);
    const std::uint32_t a8 = maskAlpha(alpha);
    // Where the shifted image's pixel (0, 0) lies on the target.
    const int ox = shift.dx - 1, oy = shift.dy - 1;
    std::vector<std::uint32_t> row(std::size_t(src.width) + 1);
    for (int k = 0; k < target.clip->num_rectangles; ++k) {
        const cairo_rectangle_t& r = target.clip->rectangles[k];
        const int x1 = std::max({int(r.x), ox, 0}), x2 = std::min({int(r.x + r.width), ox + src.width + 1, target.width});
        const int y1 = std::max({int(r.y), oy, 0}), y2 = std::min({int(r.y + r.height), oy + src.height + 1, target.height});
        for (int y = y1; y < y2 && x1 < x2; ++y) {
            shiftedRow(src, tiles, shift, y - oy, x1 - ox, x2 - ox, row.data());
            overSpan(target.pixels + std::ptrdiff_t(y) * target.stride + x1, row.data(), x2 - x1, a8, target.opaque);
        }
    }
    cairo_surface_mark_dirty(cairo_get_target(cr));
    return true;
}

namespace {
void fillSpan(std::uint32_t* to, int n, std::uint32_t colour) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int(colour));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), four);
#endif
    for (; i < n; ++i) to[i] = colour;
}

// Fills the part of `inner` (device pixels) within the clip of `cr` with the rows of `drawn`
// (ARGB32, at device (x, y)), each of which is one opaque colour there: what copying them gives,
// without reading the image. False, having painted nothing, where the target cannot be written.
bool fillRows(cairo_t* cr, cairo_surface_t* drawn, int x, int y, const cairo_rectangle_int_t& inner) {
    Target target;
    if (cairo_image_surface_get_format(drawn) != CAIRO_FORMAT_ARGB32 || !target.open(cr)) return false;
    cairo_surface_flush(drawn);
    const auto* from = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(drawn));
    const std::ptrdiff_t fromStride = cairo_image_surface_get_stride(drawn) / 4;
    for (int k = 0; k < target.clip->num_rectangles; ++k) {
        const cairo_rectangle_t& r = target.clip->rectangles[k];
        const int x1 = std::max({int(r.x), inner.x, 0}), x2 = std::min({int(r.x + r.width), inner.x + inner.width, target.width});
        const int y1 = std::max({int(r.y), inner.y, 0}), y2 = std::min({int(r.y + r.height), inner.y + inner.height, target.height});
        for (int row = y1; row < y2 && x1 < x2; ++row)
            fillSpan(target.pixels + std::ptrdiff_t(row) * target.stride + x1, x2 - x1,
                     from[std::ptrdiff_t(row - y) * fromStride + (inner.x - x)]);
    }
    cairo_surface_mark_dirty(cairo_get_target(cr));
    return true;
}

// Draws `drawn` at whole device pixels (x, y) through Cairo with `alpha` and the context's
// operator; `inner` (device pixels, may be empty) is opaque in it, and with OVER is copied,
// or filled row by row where each of its rows is one colour (`uniformRows`).
void drawCopied(cairo_t* cr, cairo_surface_t* drawn, int x, int y, const cairo_rectangle_int_t& inner,
                bool uniformRows, double alpha) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const bool copied = inner.width > 0 && inner.height > 0 && alpha >= 1 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER;
    // Opaque pixels OVER anything are themselves: that part is copied, not blended.
    if (copied && !(uniformRows && fillRows(cr, drawn, x, y, inner))) {
        cairo_save(cr);
        cairo_set_source_surface(cr, drawn, x, y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, inner.x, inner.y, inner.width, inner.height);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_set_source_surface(cr, drawn, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, cairo_image_surface_get_width(drawn), cairo_image_surface_get_height(drawn));
    // The other way round, the opaque part is left out (winding).
    if (copied) cairo_rectangle(cr, inner.x + inner.width, inner.y, -inner.width, inner.height);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}
}  // namespace

void BilinearBlit::paintShiftedCopy(cairo_t* cr, cairo_surface_t* image, cairo_surface_t* shiftedImage,
                                    const Shift& shift, double alpha) {
    Source src{};
    cairo_rectangle_int_t inner{0, 0, 0, 0};
    bool uniformRows = false;
    if (alpha >= 1 && openSource(image, src)) {
        // A shifted pixel is opaque where all four of its taps are, and one colour along a row
        // where the two rows it takes from are.
        const OpaqueArea a = opaqueAreaOf(image, src);
        if (a.rect.width > 1 && a.rect.height > 1)
            inner = {shift.dx + a.rect.x, shift.dy + a.rect.y, a.rect.width - 1, a.rect.height - 1};
        uniformRows = a.uniformRows;
    }
    drawCopied(cr, shiftedImage, shift.dx - 1, shift.dy - 1, inner, uniformRows, alpha);
}

void BilinearBlit::paintCopy(cairo_t* cr, cairo_surface_t* image, int x, int y, double alpha) {
    Source src{};
    cairo_rectangle_int_t inner{0, 0, 0, 0};
    bool uniformRows = false;
    if (alpha >= 1 && openSource(image, src)) {
        const OpaqueArea a = opaqueAreaOf(image, src);
        inner = {a.rect.x + x, a.rect.y + y, a.rect.width, a.rect.height};
        uniformRows = a.uniformRows;
    }
    drawCopied(cr, image, x, y, inner, uniformRows, alpha);
}

cairo_rectangle_int_t BilinearBlit::opaqueArea(cairo_surface_t* image) {
    Source src{};
    return openSource(image, src) ? opaqueAreaOf(image, src).rect : cairo_rectangle_int_t{0, 0, 0, 0};
}

const std::vector<cairo_rectangle_int_t>* BilinearBlit::usedBlocks(cairo_surface_t* image) {
    static const cairo_user_data_key_t kUsedBlocks{};
    using Blocks = std::vector<cairo_rectangle_int_t>;
    if (auto* b = static_cast<const Blocks*>(cairo_surface_get_user_data(image, &kUsedBlocks))) return b;
    Source src{};
    if (!openSource(image, src)) return nullptr;
    auto* blocks = new Blocks;
    for (int y = 0; y < src.height; y += kBlock) {
        const int h = std::min(kBlock, src.height - y);
        for (int x = 0; x < src.width; x += kBlock) {
            const int w = std::min(kBlock, src.width - x);
            bool used = false;
            for (int j = 0; j < h && !used; ++j) {
                const std::uint32_t* row = src.pixels + std::ptrdiff_t(y + j) * src.stride + x;
                used = std::any_of(row, row + w, [](std::uint32_t p) { return p != 0; });
            }
            if (used) blocks->push_back({x, y, w, h});
        }
    }
    if (cairo_surface_set_user_data(image, &kUsedBlocks, blocks, [](void* p) { delete static_cast<Blocks*>(p); }) !=
        CAIRO_STATUS_SUCCESS) {
        delete blocks;
        return nullptr;
    }
    return blocks;
}

bool BilinearBlit::takes(const cairo_matrix_t& m) {
    cairo_matrix_t inv = m;
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return false;
    // Cairo's good filter is bilinear only while neither axis shrinks below 3/4.
    return std::hypot(inv.xx, inv.xy) < 1 / 0.75 && std::hypot(inv.yx, inv.yy) < 1 / 0.75;
}

bool BilinearBlit::paint(cairo_t* cr, cairo_surface_t* image, double alpha) {
    cairo_matrix_t m, inv;
    cairo_get_matrix(cr, &m);
    if (!takes(m)) return false;
    inv = m;
    cairo_matrix_invert(&inv);

    Source src{};
    Target target;
    if (!openSource(image, src) || !target.open(cr)) return false;
    const int sw = src.width, sh = src.height;
    // The device box the image can reach, a pixel wider for the filter.
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (auto [cx, cy] : {std::pair{0.0, 0.0}, {double(sw), 0.0}, {0.0, double(sh)}, {double(sw), double(sh)}}) {
        cairo_matrix_transform_point(&m, &cx, &cy);
        x1 = std::min(x1, cx), y1 = std::min(y1, cy), x2 = std::max(x2, cx), y2 = std::max(y2, cy);
    }
    if (!std::isfinite(x1 + y1 + x2 + y2)) return false;

    const UsedTiles* tiles = usedTiles(image, src);
    std::uint32_t* out = target.pixels;
    const std::ptrdiff_t outStride = target.stride;
    const std::uint32_t a8 = maskAlpha(alpha);
    const cairo_rectangle_list_t* clip = target.clip;

    // Sample positions of device pixel (x, y): the image point under its centre, less half a
    // pixel. Whole-number steps make every pixel's position independent of
    // where a row is entered, so a clip cannot change it.
    const std::int64_t u0 = fixedPoint(inv.x0 + 0.5 * inv.xx + 0.5 * inv.xy - 0.5), ux = fixedPoint(inv.xx),
                       uy = fixedPoint(inv.xy);
    const std::int64_t v0 = fixedPoint(inv.y0 + 0.5 * inv.yx + 0.5 * inv.yy - 0.5), vx = fixedPoint(inv.yx),
                       vy = fixedPoint(inv.yy);
    const std::int64_t uInner = std::int64_t(sw - 1) * kOne, vInner = std::int64_t(sh - 1) * kOne;

    const int boxX1 = int(std::floor(x1)) - 1, boxX2 = int(std::ceil(x2)) + 1;
    const int boxY1 = int(std::floor(y1)) - 1, boxY2 = int(std::ceil(y2)) + 1;
    // The clip's rectangles come in bands of one height (a region's order): each row's reach
    // into the image is found once for all the rectangles of its band.
    for (int band = 0, next = 0; band < clip->num_rectangles; band = next) {
        const cairo_rectangle_t& first = clip->rectangles[band];
        for (next = band + 1; next < clip->num_rectangles && clip->rectangles[next].y == first.y &&
                              clip->rectangles[next].height == first.height;)
            ++next;
        const int cy1 = std::max(int(first.y), boxY1), cy2 = std::min(int(first.y + first.height), boxY2);
        for (int y = cy1; y < cy2; ++y) {
            const std::int64_t ur = u0 + y * uy, vr = v0 + y * vy;
            // Where on this row the filter's taps can touch the image: -1 <= tap < size.
            int reachFrom = boxX1, reachTo = boxX2;
            if (!span(double(ur) / kOne, double(ux) / kOne, -1, sw, reachFrom, reachTo) ||
                !span(double(vr) / kOne, double(vx) / kOne, -1, sh, reachFrom, reachTo))
                continue;
            std::uint32_t* row = out + y * outStride;
            for (int k = band; k < next; ++k) {
                const cairo_rectangle_t& r = clip->rectangles[k];
                const int from = std::max(reachFrom, int(r.x)), to = std::min(reachTo, int(r.x + r.width));
                std::int64_t u = ur + from * ux, v = vr + from * vx;
                for (int x = from; x < to; ++x, u += ux, v += vx) {
                    const std::int64_t px = u >> kFraction, py = v >> kFraction;
                    const std::uint64_t wx = std::uint64_t(u >> (kFraction - 7)) & 127,
                                        wy = std::uint64_t(v >> (kFraction - 7)) & 127;
                    std::uint32_t s;
                    if (std::uint64_t(u) < std::uint64_t(uInner) && std::uint64_t(v) < std::uint64_t(vInner)) {
                        if (tiles && !tiles->used(px, py)) {
                            // Every pixel until the sample leaves this clear tile is clear too.
                            const int k = std::min(stepsInTile(u, ux), stepsInTile(v, vx));
                            x += k - 1, u += (k - 1) * ux, v += (k - 1) * vx;
                            continue;
                        }
                        const std::uint32_t* p = src.pixels + py * src.stride + px;
                        if (clear(p, p + src.stride)) continue;
                        s = interpolatePairs(p, p + src.stride, wx, wy);
                    } else {
                        // On the image's border: the pixel shows the part of it inside the image
                        // (its centre's distance to each edge, within half a pixel, as the share).
                        const std::int64_t cx = std::min({u + kOne, std::int64_t(sw) * kOne - u, kOne});
                        const std::int64_t cy = std::min({v + kOne, std::int64_t(sh) * kOne - v, kOne});
                        if (cx <= 0 || cy <= 0) continue;
                        const std::uint32_t tl = src.at(px, py), tr = src.at(px + 1, py), bl = src.at(px, py + 1),
                                            br = src.at(px + 1, py + 1);
                        if ((tl | tr | bl | br) == 0) continue;
                        s = multiply(interpolate(tl, tr, bl, br, wx, wy),
                                     std::uint32_t((cx * cy * 255 + (std::int64_t(1) << 31)) >> 32));
                    }
                    if (a8 != 255) s = multiply(s, a8);
                    const std::uint32_t sa = s >> 24;
                    if (sa == 255)
                        row[x] = s;
                    else if (s)
                        row[x] = addSaturated(multiply(row[x] | target.opaque, 255 - sa), s);
                }
            }
        }
    }
    cairo_surface_mark_dirty(cairo_get_target(cr));
    return true;
}

}  // namespace platform
