/*
 * Checks BilinearBlit against Cairo's own drawing of the same image on ARGB32 and RGB24 targets.
 * Test pictures with opaque, half-transparent and clear areas are painted once by Cairo with its
 * good filter and clipped to the image, and once by BilinearBlit. difference() then compares them
 * channel by channel. Further cases check that a whole-pixel clip leaves the clipped pixels exact,
 * and that the shift path, its resampled-copy path and Cairo's blend of that copy give identical
 * pixels. The last case checks that refused drawings leave the target untouched.
 */
#include "platform/render/BilinearBlit.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

using platform::BilinearBlit;

namespace {

// 40 x 30: opaque colours up to every edge, a half-transparent band and a clear block (whole
// tiles of nothing), so that edges, blending and skipping all show.
cairo_surface_t* picture() {
    // The stride is in bytes, and dividing by 4 gives pixels per row. Each pixel is written as a
    // native 32-bit word in Cairo's ARGB32 layout.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Alpha is 0 in the block x 16..31, y 8..23, 128 in rows 24 to 29, and 255 elsewhere.
            // The colours are premultiplied. Example: (10, 25) has a = 128, r = 60 * 128 / 255 =
            // 30, g = 200 * 128 / 255 = 100 and b = 250 * 128 / 255 = 125.
            std::uint32_t a = x >= 16 && x < 32 && y >= 8 && y < 24 ? 0 : y >= 24 ? 128 : 255;
            std::uint32_t r = std::uint32_t(x * 6) * a / 255, g = std::uint32_t(y * 8) * a / 255, b = (x * y % 256) * a / 255;
            px[y * stride + x] = a << 24 | r << 16 | g << 8 | b;
        }
    // Tells Cairo that the data changed outside it.
    cairo_surface_mark_dirty(s);
    return s;
}

// 40 x 30: a sky, each row one opaque colour but the half-transparent top and bottom ones, so
// that its opaque part is filled row by row rather than copied.
cairo_surface_t* skyPicture() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Example: row 10 is opaque with r = 140, g = 200 and b = 240. Rows 0 and 29 use alpha
            // 100, premultiplied the same way.
            const std::uint32_t a = y == 0 || y == 29 ? 100 : 255;
            const std::uint32_t r = std::uint32_t(90 + y * 5) * a / 255, g = std::uint32_t(180 + y * 2) * a / 255,
                                b = 240 * a / 255;
            px[y * stride + x] = a << 24 | r << 16 | g << 8 | b;
        }
    cairo_surface_mark_dirty(s);
    return s;
}

// A 96 x 96 opaque solid fill. It is large enough that every transform in kTransforms places the
// image at least partly inside it.
cairo_surface_t* background(cairo_format_t format) {
    cairo_surface_t* s = cairo_image_surface_create(format, 96, 96);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.9);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

// The largest difference of a colour channel (and of alpha, for ARGB32) between two images,
// over the pixels `where` accepts.
int difference(cairo_surface_t* a, cairo_surface_t* b, const std::function<bool(int, int)>& where = nullptr,
               int* over4 = nullptr) {
    // Flushing makes any pending Cairo drawing reach the data read below.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    // RGB24 leaves the top byte unused, so only ARGB32 compares alpha.
    const int bits = cairo_image_surface_get_format(a) == CAIRO_FORMAT_ARGB32 ? 32 : 24;
    int most = 0;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
            if (where && !where(x, y)) continue;
            // Reads through each surface's own stride, because the two surfaces are addressed
            // separately.
            auto at = [&](cairo_surface_t* s) {
                return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                              y * cairo_image_surface_get_stride(s))[x];
            };
            int off = 0;
            // Example: 0xFF102030 against 0xFF122A30 differs by 0, 10, 2 and 0 per byte, so off is
            // 10. A pixel counts toward over4 only if its worst channel exceeds 4.
            for (int shift = 0; shift < bits; shift += 8)
                off = std::max(off, std::abs(int((at(a) >> shift) & 0xff) - int((at(b) >> shift) & 0xff)));
            most = std::max(most, off);
            if (over4 && off > 4) ++*over4;
        }
    return most;
}

using Place = std::function<void(cairo_t*)>;

// Cairo's own way: the good filter, clipped to the image.
void cairoPaint(cairo_surface_t* target, cairo_surface_t* image, const Place& place, double alpha) {
    cairo_t* cr = cairo_create(target);
    // The transform is set first, so both the source at 0,0 and the clip rectangle are in the
    // image's own coordinates.
    place(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_destroy(cr);
}

bool blitPaint(cairo_surface_t* target, cairo_surface_t* image, const Place& place, double alpha,
               const Place& clip = nullptr) {
    cairo_t* cr = cairo_create(target);
    // The clip is set before the transform, so its rectangles are in target pixels.
    if (clip) clip(cr);
    place(cr);
    // The result is false when BilinearBlit declines the drawing. RefusesWhatCairoDrawsOtherwise
    // checks that case.
    bool painted = BilinearBlit::paint(cr, image, alpha);
    cairo_destroy(cr);
    return painted;
}

struct Transform {
    const char* name;
    Place place;
};

// Rotations in both directions, a mirror with scaling, and a pure fractional move, each with a
// translation that keeps the image on the 96 x 96 target.
const Transform kTransforms[] = {
    {"turned 17 degrees", [](cairo_t* cr) { cairo_translate(cr, 40.3, 12.7); cairo_rotate(cr, 17 * M_PI / 180); }},
    {"turned back 100 degrees", [](cairo_t* cr) { cairo_translate(cr, 50.5, 70.25); cairo_rotate(cr, -100 * M_PI / 180); }},
    {"mirrored, turned, grown", [](cairo_t* cr) {
         cairo_translate(cr, 70, 20);
         cairo_rotate(cr, 0.4);
         cairo_scale(cr, -1.3, 1.2);
     }},
    {"moved by fractions", [](cairo_t* cr) { cairo_translate(cr, 10.37, 5.81); }},
};

}  // namespace

// 2 formats, 2 alphas and 4 transforms make 16 comparisons. Each allows at most 24 per channel and
// at most 75 pixels off by more than 4.
TEST(BilinearBlit, TurnedAndMovedImagesLookAsCairoDrawsThem) {
    cairo_surface_t* image = picture();
    for (cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24})
        for (double alpha : {1.0, 0.6})
            for (const Transform& t : kTransforms) {
                cairo_surface_t* expected = background(format);
                cairo_surface_t* painted = background(format);
                cairoPaint(expected, image, t.place, alpha);
                ASSERT_TRUE(blitPaint(painted, image, t.place, alpha)) << t.name;
                // Along a turned border Cairo's antialiasing of its clip and ours part a little:
                // a little, and on fewer than half the border's pixels (some 150 to 240).
                int over4 = 0;
                EXPECT_LE(difference(expected, painted, nullptr, &over4), 24)
                    << t.name << ", alpha " << alpha << ", format " << format;
                EXPECT_LE(over4, 75) << t.name << ", alpha " << alpha << ", format " << format;
                cairo_surface_destroy(expected);
                cairo_surface_destroy(painted);
            }
    cairo_surface_destroy(image);
}

// What a repaint of only the damage relies on: inside a clip every pixel is what it is without.
TEST(BilinearBlit, AClipOfWholePixelsChangesNoPixelItKeeps) {
    cairo_surface_t* image = picture();
    // Matches the clip below: x 20..44 with y 10..32, and x 50..95 in row 60.
    auto inside = [](int x, int y) { return (x >= 20 && x < 45 && y >= 10 && y < 33) || (x >= 50 && y >= 60 && y < 61); };
    Place clip = [](cairo_t* cr) {
        cairo_rectangle(cr, 20, 10, 25, 23);
        cairo_rectangle(cr, 50, 60, 46, 1);
        cairo_clip(cr);
    };
    for (const Transform& t : kTransforms) {
        cairo_surface_t* whole = background(CAIRO_FORMAT_ARGB32);
        cairo_surface_t* clipped = background(CAIRO_FORMAT_ARGB32);
        cairo_surface_t* untouched = background(CAIRO_FORMAT_ARGB32);
        ASSERT_TRUE(blitPaint(whole, image, t.place, 0.8));
        ASSERT_TRUE(blitPaint(clipped, image, t.place, 0.8, clip));
        // Inside the clip the pixels must equal the unclipped drawing exactly, and outside it they
        // must equal the untouched background.
        EXPECT_EQ(difference(whole, clipped, inside), 0) << t.name;
        EXPECT_EQ(difference(untouched, clipped, [&](int x, int y) { return !inside(x, y); }), 0) << t.name;
        cairo_surface_destroy(whole);
        cairo_surface_destroy(clipped);
        cairo_surface_destroy(untouched);
    }
    cairo_surface_destroy(image);
}

TEST(BilinearBlit, AShiftedImageOnWholePixelsShowsWhatPaintShows) {
    cairo_surface_t* image = picture();
    cairo_surface_t* reused = nullptr;
    // The three moves place the image partly off the left edge, low on the target, and partly past
    // the right edge.
    for (auto [x0, y0] : {std::pair{10.37, 5.81}, std::pair{-3.5, 40.02}, std::pair{60.99, 0.5}}) {
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, x0, y0);
        BilinearBlit::Shift shift{};
        ASSERT_TRUE(BilinearBlit::shiftOf(m, shift));
        // The previous result is passed back in, and the same variable receives the new one. The
        // surface is destroyed once, after the loop.
        reused = BilinearBlit::shifted(image, shift, reused);
        ASSERT_NE(reused, nullptr);

        cairo_surface_t* direct = background(CAIRO_FORMAT_ARGB32);
        cairo_surface_t* copied = background(CAIRO_FORMAT_ARGB32);
        ASSERT_TRUE(blitPaint(direct, image, [&](cairo_t* cr) { cairo_translate(cr, x0, y0); }, 1.0));
        cairo_t* cr = cairo_create(copied);
        // The resampled copy is drawn with NEAREST filtering, one pixel up and left of the
        // whole-pixel offset. The only resampling is then the copy's own.
        cairo_set_source_surface(cr, reused, shift.dx - 1, shift.dy - 1);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The border's share of the pixel is rounded apart (7 bits of position against 16).
        EXPECT_LE(difference(direct, copied), 2) << x0 << ", " << y0;
        cairo_surface_destroy(direct);
        cairo_surface_destroy(copied);
    }
    cairo_matrix_t turned;
    cairo_matrix_init_rotate(&turned, 0.1);
    BilinearBlit::Shift shift{};
    // A rotation is not a pure translation, so no shift is reported.
    EXPECT_FALSE(BilinearBlit::shiftOf(turned, shift));
    cairo_surface_destroy(reused);
    cairo_surface_destroy(image);
}

// A moving drawing is resampled straight onto the target, a still one copied from its resampled
// image: both must give the same pixels, or a repaint of part of a frame would not match.
TEST(BilinearBlit, AShiftPaintedStraightEqualsItsCopiedImage) {
    // Per picture, 2 formats, 2 alphas, 2 clips and 4 moves make 32 cases. Each case must match
    // exactly, with no tolerance. The move (70.2, 80.7) pushes the image past both the right and
    // the bottom edge of the 96 x 96 target.
    for (cairo_surface_t* image : {picture(), skyPicture()}) {
        cairo_surface_t* resampled = nullptr;
        // A background of every shade, half transparent on ARGB32, so that blending rounds.
        auto shaded = [](cairo_format_t format) {
            cairo_surface_t* s = cairo_image_surface_create(format, 96, 96);
            cairo_t* cr = cairo_create(s);
            cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 96, 80);
            cairo_pattern_add_color_stop_rgba(p, 0, 0.9, 0.1, 0.3, 1);
            // The gradient's second stop has alpha 0.4, so on ARGB32 the target is half
            // transparent towards that end. RGB24 drops the alpha.
            cairo_pattern_add_color_stop_rgba(p, 1, 0.1, 0.8, 0.6, 0.4);
            cairo_set_source(cr, p);
            cairo_paint(cr);
            cairo_pattern_destroy(p);
            cairo_destroy(cr);
            return s;
        };
        const Place clips[] = {nullptr, [](cairo_t* cr) {
                                   cairo_rectangle(cr, 20, 10, 25, 23);
                                   // A second band, rows 30 and 31 across the full width, clips
                                   // through the image's middle.
                                   cairo_rectangle(cr, 0, 30, 96, 2);
                                   cairo_clip(cr);
                               }};
        for (cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24})
            for (double alpha : {1.0, 0.6})
                for (const Place& clip : clips)
                    for (auto [x0, y0] : {std::pair{10.37, 5.81}, std::pair{-3.5, 40.02}, std::pair{60.99, 0.5},
                                          std::pair{70.2, 80.7}}) {
                        cairo_matrix_t m;
                        cairo_matrix_init_translate(&m, x0, y0);
                        BilinearBlit::Shift shift{};
                        ASSERT_TRUE(BilinearBlit::shiftOf(m, shift));
                        resampled = BilinearBlit::shifted(image, shift, resampled);
                        ASSERT_NE(resampled, nullptr);
                        cairo_surface_t* straight = shaded(format);
                        cairo_surface_t* copied = shaded(format);
                        cairo_surface_t* blended = shaded(format);
                        auto draw = [&](cairo_surface_t* target, const std::function<void(cairo_t*)>& how) {
                            cairo_t* cr = cairo_create(target);
                            if (clip) clip(cr);
                            how(cr);
                            cairo_destroy(cr);
                        };
                        draw(straight, [&](cairo_t* cr) { ASSERT_TRUE(BilinearBlit::paintShifted(cr, image, shift, alpha)); });
                        draw(copied, [&](cairo_t* cr) { BilinearBlit::paintShiftedCopy(cr, image, resampled, shift, alpha); });
                        // Cairo blending the whole image, as the copy did before it copied opaque parts.
                        draw(blended, [&](cairo_t* cr) {
                            cairo_set_source_surface(cr, resampled, shift.dx - 1, shift.dy - 1);
                            cairo_paint_with_alpha(cr, alpha);
                        });
                        EXPECT_EQ(difference(straight, copied), 0) << x0 << ", " << y0 << ", alpha " << alpha;
                        EXPECT_EQ(difference(blended, copied), 0) << x0 << ", " << y0 << ", alpha " << alpha;
                        // On whole pixels the image itself, copied where opaque, against Cairo's blend.
                        cairo_surface_t* whole = shaded(format);
                        cairo_surface_t* wholeBlended = shaded(format);
                        // paintCopy takes whole-pixel offsets, so it is compared with Cairo's
                        // unfiltered placement at the same offsets.
                        draw(whole, [&](cairo_t* cr) { BilinearBlit::paintCopy(cr, image, shift.dx, shift.dy, alpha); });
                        draw(wholeBlended, [&](cairo_t* cr) {
                            cairo_set_source_surface(cr, image, shift.dx, shift.dy);
                            cairo_paint_with_alpha(cr, alpha);
                        });
                        EXPECT_EQ(difference(wholeBlended, whole), 0) << shift.dx << ", " << shift.dy << ", alpha " << alpha;
                        cairo_surface_destroy(straight);
                        cairo_surface_destroy(copied);
                        cairo_surface_destroy(blended);
                        cairo_surface_destroy(whole);
                        cairo_surface_destroy(wholeBlended);
                    }
        // The surface is destroyed once per picture, after all the calls to shifted that passed it
        // back in.
        cairo_surface_destroy(resampled);
        cairo_surface_destroy(image);
    }
}

// Where it cannot stand in for Cairo it says so and leaves the target alone.
TEST(BilinearBlit, RefusesWhatCairoDrawsOtherwise) {
    cairo_surface_t* image = picture();
    // Each case must make BilinearBlit decline: a clip edge on a half pixel, a rotation that also
    // shrinks to half size, and a scale to zero height.
    const struct {
        const char* name;
        Place clip, place;
    } cases[] = {
        {"clip on half pixels", [](cairo_t* cr) { cairo_rectangle(cr, 10.5, 10, 30, 30); cairo_clip(cr); },
         [](cairo_t* cr) { cairo_rotate(cr, 0.2); }},
        {"shrunk to half", nullptr, [](cairo_t* cr) { cairo_rotate(cr, 0.2); cairo_scale(cr, 0.5, 0.5); }},
        {"flattened", nullptr, [](cairo_t* cr) { cairo_scale(cr, 1, 0); }},
    };
    for (const auto& c : cases) {
        cairo_surface_t* target = background(CAIRO_FORMAT_ARGB32);
        cairo_surface_t* untouched = background(CAIRO_FORMAT_ARGB32);
        EXPECT_FALSE(blitPaint(target, image, c.place, 1.0, c.clip)) << c.name;
        EXPECT_EQ(difference(untouched, target), 0) << c.name;
        cairo_surface_destroy(target);
        cairo_surface_destroy(untouched);
    }
    cairo_surface_destroy(image);
}
