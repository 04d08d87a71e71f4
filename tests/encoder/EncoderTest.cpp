/*
 * Checks the JPEG encoder reached through CLibInit().init().encode against libjpeg itself. The
 * quantisation tables read back from the stream's DQT segments must follow the quality setting.
 * The stream must be a baseline JFIF with three components that decodes close to the source, and
 * for several sizes and qualities its bytes must equal what libjpeg writes when fed the same
 * pixels as packed RGB rows. Further tests pin how alpha, the output buffer's position and
 * surplus, a pixel buffer shorter than width × height × 4, and libjpeg or argument errors are
 * handled; on errors both buffers must stay as they were.
 */
#include "JpegTestSupport.h"
#include "encoder/CLibInit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using platform::ByteArray;

namespace {

// Encodes into a fresh buffer, so the result holds exactly the stream; tests that care about an
// existing output buffer call encode directly.
std::vector<std::uint8_t> encodeToBytes(ByteArray pixels, int width, int height, int quality) {
    ByteArray out;
    CLibInit().init().encode(pixels, out, width, height, quality);
    return out.bytes();
}

// Annex K of the JPEG standard, in natural (row by row) order.
constexpr std::array<int, 64> LUMINANCE = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40, 57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64,  78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> CHROMINANCE = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in natural order of the k-th coefficient of a DQT segment.
constexpr std::array<int, 64> ZIGZAG = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The quantisation tables of a stream, by table id, in natural order.
std::map<int, std::array<int, 64>> quantTables(const std::vector<std::uint8_t>& jpeg) {
    std::map<int, std::array<int, 64>> tables;
    for (const auto& s : jpegtest::headerSegments(jpeg)) {
        if (s.marker != 0xDB) continue;
        // A DQT payload may carry several tables back to back, each one id byte and 64 one-byte
        // entries, so the walk steps by 65 and ignores a tail shorter than that. The id byte's
        // high nibble is the entry precision and its low nibble the table id; a later table with
        // the same id replaces the earlier one.
        for (std::size_t i = 0; i + 65 <= s.payload.size(); i += 65) {
            EXPECT_EQ(s.payload[i] >> 4, 0) << "8-bit entries in a baseline stream";
            std::array<int, 64> t{};
            // Entries arrive in zigzag order and ZIGZAG[k] is where the k-th one belongs, so the
            // returned arrays line up index for index with LUMINANCE and CHROMINANCE.
            for (int k = 0; k < 64; ++k) t[ZIGZAG[k]] = s.payload[i + 1 + k];
            tables[s.payload[i] & 15] = t;
        }
    }
    return tables;
}

// A buffer of n copies of v, used to see which bytes the encoder overwrites.
ByteArray filled(std::size_t n, std::uint8_t v) { return ByteArray(std::vector<std::uint8_t>(n, v)); }

// What libjpeg makes of the pixels given the plain way: each row packed to RGB and passed alone.
std::vector<std::uint8_t> libjpegFromRgbRows(const ByteArray& argb, int width, int height, int quality) {
    jpeg_compress_struct cinfo{};
    platform::JpegErrorTrap trap;
    cinfo.err = trap.setUp();
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // One packed row of 3 bytes per pixel is reused for every scanline.
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    // ok tells whether the compression inside the lambda got through; on failure trap.message()
    // gives the reason.
    const bool ok = trap.run([&] {
        jpeg_create_compress(&cinfo);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        jpeg_mem_dest(&cinfo, &mem, &size);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            const std::size_t y = cinfo.next_scanline;
            // Byte 0 of each 4-byte pixel is alpha and is dropped; bytes 1 to 3 become R, G and B,
            // the same reading psnr and the short-buffer test use.
            for (std::size_t k = 0; k < std::size_t(width); ++k)
                for (int c = 0; c < 3; ++c) row[3 * k + c] = argb[(y * width + k) * 4 + 1 + c];
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    // Destroyed after run whether or not it succeeded, so the compressor is released on the error
    // path too.
    jpeg_destroy_compress(&cinfo);
    EXPECT_TRUE(ok) << trap.message();
    // jpeg_mem_dest left the stream in a buffer that libjpeg allocated with malloc; it is copied
    // out and then released with std::free.
    std::vector<std::uint8_t> jpeg(mem, mem + size);
    std::free(mem);
    return jpeg;
}

}  // namespace

TEST(Encoder, QuantisationTablesFollowTheQuality) {
    struct Case {
        int quality;
        int factor;  // percent applied to the standard tables
    };
    // Quality 100 must give factor 0, 50 gives 100 and 25 gives 200. Qualities of 1 or below all
    // act as 5000 and anything above 100 acts as 0, so out-of-range values are clamped rather than
    // rejected.
    const Case cases[] = {{100, 0}, {50, 100}, {25, 200}, {1, 5000}, {0, 5000}, {-5, 5000}, {101, 0}};
    ByteArray pixels = jpegtest::makePicture(16, 16);
    for (const Case& c : cases) {
        auto tables = quantTables(encodeToBytes(pixels, 16, 16, c.quality));
        // Exactly two tables, ids 0 and 1, are expected at every quality.
        ASSERT_EQ(tables.size(), 2u) << "quality " << c.quality;
        for (int id = 0; id < 2; ++id) {
            const auto& standard = id == 0 ? LUMINANCE : CHROMINANCE;
            for (int i = 0; i < 64; ++i) {
                // Each entry is the standard one scaled by the factor with rounding, then held to
                // 1..255. At factor 0 every entry becomes (0 + 50) / 100 = 0 and is raised to 1;
                // at 5000 a 99 gives (495000 + 50) / 100 = 4950, which is cut to 255.
                int expected = std::clamp((standard[i] * c.factor + 50) / 100, 1, 255);
                ASSERT_EQ(tables[id][i], expected) << "quality " << c.quality << " table " << id << " entry " << i;
            }
        }
    }
    // Spot check: quality 25 doubles the first luminance entry, (16 × 200 + 50) / 100 = 32.
    EXPECT_EQ(quantTables(encodeToBytes(pixels, 16, 16, 25))[0][0], 32);
    // Quality 101 must produce the very same tables as 100.
    EXPECT_EQ(quantTables(encodeToBytes(pixels, 16, 16, 101)), quantTables(encodeToBytes(pixels, 16, 16, 100)));
}

TEST(Encoder, MakesABaselineJfifStreamWithThreeComponents) {
    // A single-pixel picture, small enough for the whole stream to be pinned down segment by
    // segment.
    const std::vector<std::uint8_t> jpeg = encodeToBytes(ByteArray(std::string("\x00\xC8\x64\x1E", 4)), 1, 1, 100);
    auto segments = jpegtest::headerSegments(jpeg);
    ASSERT_FALSE(segments.empty());
    // The first segment after SOI must be APP0 carrying the JFIF identifier, including its
    // terminating zero byte.
    EXPECT_EQ(segments[0].marker, 0xE0);
    EXPECT_EQ(std::string(segments[0].payload.begin(), segments[0].payload.begin() + 5), std::string("JFIF\0", 5));
    // 0xC0 is the baseline frame header; its payload must match the expected header for a 1 × 1
    // three-component picture byte for byte.
    auto sof = std::find_if(segments.begin(), segments.end(), [](const auto& s) { return s.marker == 0xC0; });
    ASSERT_NE(sof, segments.end());
    const std::vector<std::uint8_t> expectedSof = {8, 0, 1, 0, 1, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    EXPECT_EQ(sof->payload, expectedSof);
    // The stream must end with the EOI marker 0xFF 0xD9.
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.back(), 0xD9);

    jpegtest::Decoded d = jpegtest::decode(jpeg);
    ASSERT_EQ(d.width, 1);
    ASSERT_EQ(d.height, 1);
    // Even at quality 100, colour conversion and rounding can move a channel slightly, hence the
    // tolerance of 2.
    EXPECT_NEAR(d.rgb[0], 200, 2);
    EXPECT_NEAR(d.rgb[1], 100, 2);
    EXPECT_NEAR(d.rgb[2], 30, 2);
}

TEST(Encoder, DecodedPictureMatchesTheSourceAtQuality100) {
    ByteArray pixels = jpegtest::makePicture(160, 120);
    jpegtest::Decoded d = jpegtest::decode(encodeToBytes(pixels, 160, 120, 100));
    ASSERT_EQ(d.width, 160);
    ASSERT_EQ(d.height, 120);
    // A PSNR above 40 dB means a mean squared error below about 6.5 per channel value, since 10 ·
    // log10(65025 / 6.5) ≈ 40.
    EXPECT_GT(jpegtest::psnr(pixels, d), 40.0);
}

// Photo-like pictures and pure noise (every byte value, the hardest case for the colour
// conversion's rounding), with sizes that leave partial blocks and vector tails.
TEST(Encoder, GivesExactlyTheBytesOfLibjpegFedWithRgbRows) {
    struct Case {
        int width;
        int height;
        int quality;
        bool noise;
    };
    const Case cases[] = {{1, 1, 100, true},    {17, 9, 100, true},  {33, 35, 75, true},
                          {160, 120, 100, false}, {301, 47, 100, true}, {640, 40, 30, false}};
    // A fixed seed keeps the noise, and so any mismatch, reproducible.
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        ByteArray pixels = jpegtest::makePicture(c.width, c.height);
        // Noise replaces every byte including alpha, so the match also shows that alpha plays no
        // part.
        if (c.noise)
            for (std::size_t i = 0; i < pixels.length(); ++i) pixels[i] = std::uint8_t(rng());
        // Equality is byte for byte, so any difference in row packing, colour conversion or
        // headers would show.
        EXPECT_EQ(encodeToBytes(pixels, c.width, c.height, c.quality),
                  libjpegFromRgbRows(pixels, c.width, c.height, c.quality))
            << c.width << " x " << c.height << " at quality " << c.quality;
    }
}

TEST(Encoder, AlphaNeverChangesTheOutput) {
    const int w = 40, h = 24;
    ByteArray pixels = jpegtest::makePicture(w, h);
    auto withAlpha = [&](auto alphaOf) {
        ByteArray copy = pixels;
        // Only the alpha byte of each pixel is rewritten. The third variant wraps through uint8_t,
        // so alpha takes many values: pixel 9 gets 279 mod 256 = 23.
        for (std::size_t p = 0; p < std::size_t(w) * h; ++p) copy[4 * p] = alphaOf(p);
        return encodeToBytes(copy, w, h, 90);
    };
    auto opaque = withAlpha([](std::size_t) { return 255; });
    // Fully transparent and varying alpha must both give the stream of the opaque picture.
    EXPECT_EQ(withAlpha([](std::size_t) { return 0; }), opaque);
    EXPECT_EQ(withAlpha([](std::size_t p) { return std::uint8_t(p * 31); }), opaque);
}

TEST(Encoder, WritesAtTheOutputPositionKeepsTheSurplusAndRewinds) {
    const int w = 32, h = 16;
    ByteArray pixels = jpegtest::makePicture(w, h);
    const std::vector<std::uint8_t> stream = encodeToBytes(pixels, w, h, 100);

    // Longer than the new stream, from position 0: the bytes after the stream stay.
    ByteArray longer = filled(stream.size() + 1000, 0xAB);
    // The output is longer than the stream and positioned at 0, so encode may overwrite only its
    // first stream.size() bytes.
    CLibInit().init().encode(pixels, longer, w, h, 100);
    EXPECT_EQ(longer.length(), stream.size() + 1000);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), longer.bytes().begin()));
    EXPECT_TRUE(std::all_of(longer.bytes().begin() + long(stream.size()), longer.bytes().end(),
                            [](std::uint8_t b) { return b == 0xAB; }));
    // After writing, the output's position is back at 0.
    EXPECT_EQ(longer.position(), 0u);

    // Positioned after existing content: the stream follows it.
    ByteArray prefixed(std::string("HEAD"));
    // Position 4 is the end of the existing content, so the stream goes after it.
    prefixed.setPosition(4);
    // The encode above left pixels' read position at its end, as the last check shows. Without
    // this reset, the next encode would find no pixels and take the short-buffer path.
    pixels.setPosition(0);
    CLibInit().init().encode(pixels, prefixed, w, h, 100);
    EXPECT_EQ(prefixed.toString().substr(0, 4), "HEAD");
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), prefixed.bytes().begin() + 4));
    // Length grows by exactly the stream, and both positions end as in the first part.
    EXPECT_EQ(prefixed.length(), stream.size() + 4);
    EXPECT_EQ(prefixed.position(), 0u);
    EXPECT_EQ(pixels.position(), pixels.length());
}

// A short pixel buffer encodes as if each row had been read over the previous one: the row takes
// what is left and keeps the rest of the previous (already packed) row; the first row is black.
TEST(Encoder, ShortPixelBufferReusesThePreviousRowsBytes) {
    const int w = 20, h = 6;
    const std::size_t rowBytes = std::size_t(w) * 4;
    const ByteArray source = jpegtest::makePicture(w, h);
    // Four lengths: none at all, about half a row, a row and a bit, and all but the last byte.
    for (std::size_t available : {std::size_t(0), rowBytes / 2 + 2, rowBytes + 5, rowBytes * h - 1}) {
        ByteArray shortPixels(std::vector<std::uint8_t>(source.bytes().begin(), source.bytes().begin() + long(available)));
        // row models the encoder's single row buffer, and full collects the complete pixel rows
        // that buffer would hand on.
        std::vector<std::uint8_t> row(rowBytes, 0), full;
        std::size_t read = 0;
        for (int y = 0; y < h; ++y) {
            // read never passes available, so available - read cannot wrap; once the buffer is
            // used up n is 0 and the row stays as it was.
            std::size_t n = std::min(rowBytes, available - read);
            std::copy_n(shortPixels.bytes().begin() + long(read), n, row.begin());
            read += n;
            full.insert(full.end(), row.begin(), row.end());
            // Each row is packed to RGB in place once taken, so the next short row sees packed
            // bytes in its first 3 × w positions and old ARGB bytes after them. With 479 bytes,
            // the last row gets 79, and its byte 79 still holds row 4's own last byte, since
            // packing writes only bytes 0 to 59.
            for (int k = 0; k < w; ++k)
                for (int c = 0; c < 3; ++c) row[3 * k + c] = row[4 * k + 1 + c];
        }

        ByteArray out;
        // A short buffer is not an error.
        EXPECT_NO_THROW(CLibInit().init().encode(shortPixels, out, w, h, 100)) << available;
        // Every available byte is consumed, so the pixel position ends at available.
        EXPECT_EQ(shortPixels.position(), available);
        // Encoding the full reconstruction must give the identical stream.
        EXPECT_EQ(out.bytes(), encodeToBytes(ByteArray(full), w, h, 100)) << "available " << available;
    }
}

TEST(Encoder, LibjpegErrorsAreThrownWithTheirMessageAndLeaveTheBuffersAlone) {
    struct Case {
        int width;
        int height;
        std::string message;
    };
    // Zero sizes and a width past libjpeg's limit of 65500 must come back as std::runtime_error
    // carrying libjpeg's own message text.
    const Case cases[] = {
        {0, 8, "Empty JPEG image (DNL not supported)"},
        {8, 0, "Empty JPEG image (DNL not supported)"},
        {0, 0, "Empty JPEG image (DNL not supported)"},
        {70000, 1, "Maximum supported image dimension is 65500 pixels"},
    };
    for (const Case& c : cases) {
        ByteArray pixels = jpegtest::makePicture(8, 8);
        ByteArray out(std::string("previous"));
        // A non-zero output position, to see that it is kept.
        out.setPosition(3);
        try {
            CLibInit().init().encode(pixels, out, c.width, c.height, 100);
            // Reached only if encode returned normally.
            ADD_FAILURE() << "no error for " << c.width << " x " << c.height;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A failed encode may change neither the output's content, nor its position, nor the pixel
        // position.
        EXPECT_EQ(out.toString(), "previous");
        EXPECT_EQ(out.position(), 3u);
        EXPECT_EQ(pixels.position(), 0u);
    }
}

TEST(Encoder, RefusesANegativeSizeBeforeTouchingAnything) {
    for (auto [w, h] : {std::pair{-1, 8}, std::pair{8, -1}, std::pair{-4, -4}}) {
        ByteArray pixels = jpegtest::makePicture(8, 8);
        ByteArray out(std::string("previous"));
        out.setPosition(5);
        // Negative sizes are refused with std::invalid_argument, and again both buffers keep their
        // content and positions.
        EXPECT_THROW(CLibInit().init().encode(pixels, out, w, h, 100), std::invalid_argument);
        EXPECT_EQ(out.toString(), "previous");
        EXPECT_EQ(out.position(), 5u);
        EXPECT_EQ(pixels.position(), 0u);
    }
}
