#pragma once

#include "platform/utils/ByteArray.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

// libjpeg's destination for a stream written straight into a byte buffer, from the buffer's
// position on: bytes there are overwritten, bytes after the stream's end stay, and the buffer
// grows as the stream needs. libjpeg writes into the buffer's own memory, so no byte of the
// stream is copied on its way there.
class ByteArrayDestination {
public:
    explicit ByteArrayDestination(platform::ByteArray& out) : out_(out) { manager_.self = this; }
    ByteArrayDestination(const ByteArrayDestination&) = delete;
    ByteArrayDestination& operator=(const ByteArrayDestination&) = delete;

    // Makes this the compression's destination; it must outlive the compression's use of it.
    void attach(jpeg_compress_struct& cinfo) { cinfo.dest = &manager_; }
    // Ends the buffer after the stream (or where it ended before, if that is further) and puts
    // the position at 0, or after the stream's last byte when `keepPosition`. A destination
    // libjpeg never started or wrote nothing to leaves the buffer as it was.
    void close(bool keepPosition);

private:
    struct Manager : jpeg_destination_mgr {
        ByteArrayDestination* self = nullptr;
    };
    static ByteArrayDestination& of(j_compress_ptr cinfo) { return *static_cast<Manager*>(cinfo->dest)->self; }
    static void initDestination(j_compress_ptr cinfo);
    static boolean emptyOutputBuffer(j_compress_ptr cinfo);
    static void termDestination(j_compress_ptr) {}
    // Hands libjpeg the buffer from `from` to its end, grown first when little is left there.
    // Memory running out is libjpeg's fatal error.
    void offerFrom(j_compress_ptr cinfo, std::size_t from);
    std::size_t streamEnd() const { return out_.length() - manager_.free_in_buffer; }

    Manager manager_{{nullptr, 0, &initDestination, &emptyOutputBuffer, &termDestination}};
    platform::ByteArray& out_;
    std::size_t formerLength_ = 0;
    std::size_t start_ = 0;
    bool started_ = false;
};
