/*
 * Decodes JPEG bytes into a Cairo RGB24 surface wrapped in BitmapData, and encodes a BitmapData
 * into JPEG bytes, both through libjpeg guarded by JpegErrorTrap. Each direction keeps the trap,
 * the libjpeg struct and its buffers in one heap State and runs all libjpeg calls inside trap.run.
 * On a false return or a refusal, release frees everything and a std::runtime_error is thrown.
 * Encoding writes into GrowingDestination, a realloc'd buffer that libjpeg enlarges through its
 * callbacks, and the finished bytes are copied out into a ByteArray.
 */
#include "platform/media/JpegCodec.h"

#include "platform/media/JpegErrorTrap.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace platform {

namespace {

// A destination that grows a malloc'd buffer; libjpeg's own memory destination leaves no
// pointer to free behind when it fails half-way.
struct GrowingDestination {
    jpeg_destination_mgr pub;  // first: libjpeg hands back a pointer to it
    // Owned through encode's State and freed by its release, also after a failure, because grow
    // replaces it only once realloc succeeds.
    JOCTET* data = nullptr;
    std::size_t capacity = 0;

    static GrowingDestination* of(j_compress_ptr cinfo) {
        return reinterpret_cast<GrowingDestination*>(cinfo->dest);
    }
    // Called by jpeg_start_compress; hands libjpeg the whole buffer from its start.
    static void init(j_compress_ptr cinfo) {
        auto* d = of(cinfo);
        d->pub.next_output_byte = d->data;
        d->pub.free_in_buffer = d->capacity;
    }
    // libjpeg calls this only when free_in_buffer reached zero, so the full capacity is in use;
    // for example 65536 bytes doubles to 131072, and writing resumes at offset 65536 with 65536
    // free.
    static boolean grow(j_compress_ptr cinfo) {
        auto* d = of(cinfo);
        std::size_t used = d->capacity;
        std::size_t next = d->capacity * 2;
        auto* bigger = static_cast<JOCTET*>(std::realloc(d->data, next));
        if (!bigger) {
            // error_exit longjmps out through the trap, so the lines below never run with a null
            // pointer and the old buffer stays in data for release to free.
            cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
            (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        d->data = bigger;
        d->capacity = next;
        d->pub.next_output_byte = d->data + used;
        d->pub.free_in_buffer = next - used;
        return TRUE;
    }
    // Nothing to flush: encode reads the length from free_in_buffer afterwards.
    static void term(j_compress_ptr) {}
};
// Backs the cast in of(): pub is the first member of a standard-layout struct, so a pointer to it
// is a pointer to the whole.
static_assert(std::is_standard_layout_v<GrowingDestination>);

}  // namespace

BitmapDataPtr JpegCodec::decode(const std::uint8_t* bytes, std::size_t length, int maxSide, std::uint64_t maxPixels) {
    struct State {
        JpegErrorTrap trap;
        jpeg_decompress_struct cinfo;
        cairo_surface_t* surface = nullptr;
    };
    auto st = std::make_unique<State>();
    // Quiet, so warnings on damaged data are not printed; err must be set before
    // jpeg_create_decompress runs.
    st->cinfo.err = st->trap.setUp(true);
    auto release = [&st] {
        jpeg_destroy_decompress(&st->cinfo);
        if (st->surface) cairo_surface_destroy(st->surface);
        st->surface = nullptr;
    };
    // A size or memory refusal returns normally from the step with a reason here, while a libjpeg
    // fatal error makes run return false.
    std::string refused;
    const bool read = st->trap.run([&] {
        jpeg_create_decompress(&st->cinfo);
        jpeg_mem_src(&st->cinfo, bytes, static_cast<unsigned long>(length));
        jpeg_read_header(&st->cinfo, TRUE);
        const JDIMENSION w = st->cinfo.image_width, h = st->cinfo.image_height;
        // Checked from the header before any pixel memory; the product is widened to 64 bits
        // because, for example, 70000 x 70000 is 4,900,000,000, past 32 bits.
        if (w > JDIMENSION(maxSide) || h > JDIMENSION(maxSide) || std::uint64_t(w) * h > maxPixels) {
            refused = "JPEG picture too large: " + std::to_string(w) + " x " + std::to_string(h);
            return;
        }
        // Asks for RGB whatever the file's colour space, so each libjpeg row is three bytes per
        // pixel.
        st->cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&st->cinfo);
        // RGB24 stores 32 bits per pixel with the top byte unused; a failed create returns an
        // error surface, caught by the status check.
        st->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h));
        if (cairo_surface_status(st->surface) != CAIRO_STATUS_SUCCESS) {
            refused = "out of memory for a JPEG picture";
            return;
        }
        unsigned char* pixels = cairo_image_surface_get_data(st->surface);
        const int stride = cairo_image_surface_get_stride(st->surface);
        // The row lives in libjpeg's image pool, so jpeg_destroy_decompress frees it and a longjmp
        // leaks no C++ object.
        JSAMPARRAY row =
            (*st->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&st->cinfo), JPOOL_IMAGE, w * 3, 1);
        while (st->cinfo.output_scanline < h) {
            // Cairo rows are stride bytes apart, which may exceed w*4; output_scanline is read
            // before jpeg_read_scanlines advances it.
            auto* out = reinterpret_cast<std::uint32_t*>(pixels + std::size_t(st->cinfo.output_scanline) * stride);
            jpeg_read_scanlines(&st->cinfo, row, 1);
            const JSAMPLE* in = row[0];
            // Packs each R, G, B triple into one native 32-bit pixel with the top byte set to
            // 0xFF.
            for (JDIMENSION x = 0; x < w; ++x, in += 3)
                out[x] = 0xFF000000u | std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
        }
        jpeg_finish_decompress(&st->cinfo);
    });
    // read false means libjpeg failed, read true with a reason means a refusal; release also
    // destroys a surface already made.
    if (!read || !refused.empty()) {
        release();
        throw std::runtime_error(read ? refused : "not a readable JPEG picture: " + st->trap.message());
    }
    // On success only libjpeg's state is destroyed; exchange hands the surface to BitmapData and
    // clears st->surface.
    jpeg_destroy_decompress(&st->cinfo);
    // Tells Cairo its pixels were written directly, outside its drawing calls.
    cairo_surface_mark_dirty(st->surface);
    return std::make_shared<BitmapData>(std::exchange(st->surface, nullptr));
}

ByteArray JpegCodec::encode(const BitmapData& bitmap, int quality) {
    struct State {
        JpegErrorTrap trap;
        jpeg_compress_struct cinfo;
        GrowingDestination dest;
    };
    auto st = std::make_unique<State>();
    st->cinfo.err = st->trap.setUp(true);
    auto release = [&st] {
        jpeg_destroy_compress(&st->cinfo);
        std::free(st->dest.data);
        st->dest.data = nullptr;
    };
    // Starting size of the output buffer; grow doubles it as libjpeg fills it.
    st->dest.capacity = 64 * 1024;
    st->dest.data = static_cast<JOCTET*>(std::malloc(st->dest.capacity));
    // This allocation failure is reported as std::bad_alloc, not through the trap.
    if (!st->dest.data) throw std::bad_alloc();
    const bool written = st->trap.run([&] {
        jpeg_create_compress(&st->cinfo);
        st->dest.pub.init_destination = &GrowingDestination::init;
        st->dest.pub.empty_output_buffer = &GrowingDestination::grow;
        st->dest.pub.term_destination = &GrowingDestination::term;
        // cinfo.dest points at pub, the first member, which is how of() recovers the whole
        // GrowingDestination in the callbacks.
        st->cinfo.dest = &st->dest.pub;

        const int w = bitmap.width(), h = bitmap.height();
        st->cinfo.image_width = JDIMENSION(w);
        st->cinfo.image_height = JDIMENSION(h);
        st->cinfo.input_components = 3;
        st->cinfo.in_color_space = JCS_RGB;
        // jpeg_set_defaults reads in_color_space, so it must come after it; TRUE in
        // jpeg_set_quality forces baseline tables.
        jpeg_set_defaults(&st->cinfo);
        jpeg_set_quality(&st->cinfo, quality, TRUE);
        jpeg_start_compress(&st->cinfo, TRUE);

        cairo_surface_t* surface = bitmap.surface();
        // Makes Cairo finish pending drawing before its pixels are read directly.
        cairo_surface_flush(surface);
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        JSAMPARRAY row = (*st->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&st->cinfo), JPOOL_IMAGE,
                                                        JDIMENSION(w) * 3, 1);
        while (st->cinfo.next_scanline < JDIMENSION(h)) {
            auto* in = reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(st->cinfo.next_scanline) * stride);
            JSAMPLE* out = row[0];
            for (int x = 0; x < w; ++x) {
                // Cairo keeps colour premultiplied by alpha; a JPEG wants it straight.
                std::uint32_t p = in[x];
                // For an opaque bitmap the top byte is ignored and alpha counts as 255, so colours
                // are copied unchanged.
                std::uint32_t a = bitmap.transparent() ? p >> 24 : 255;
                // Unpremultiplies each channel with rounding: a = 128 and stored c = 64 give
                // (64*255 + 64) / 128 = 128; a = 0 gives black.
                for (int shift : {16, 8, 0}) {
                    std::uint32_t c = (p >> shift) & 0xFF;
                    *out++ = JSAMPLE(a == 0 ? 0 : a == 255 ? c : (c * 255 + a / 2) / a);
                }
            }
            jpeg_write_scanlines(&st->cinfo, row, 1);
        }
        jpeg_finish_compress(&st->cinfo);
    });
    if (!written) {
        release();
        throw std::runtime_error("JPEG encoding failed: " + st->trap.message());
    }
    // The output length is the used part of the buffer: capacity minus what is still free.
    std::size_t size = st->dest.capacity - st->dest.pub.free_in_buffer;
    std::vector<std::uint8_t> out(st->dest.data, st->dest.data + size);
    // The bytes are copied into out before release frees the malloc'd buffer.
    release();
    return ByteArray(std::move(out));
}

}  // namespace platform
