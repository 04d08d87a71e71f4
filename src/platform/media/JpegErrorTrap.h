#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace platform {

// libjpeg's standard error manager, except that a fatal error returns to the step that raised
// it instead of ending the process. libjpeg is C: its frames are left with longjmp, never by a
// C++ exception, and the caller throws once it has cleaned up.
class JpegErrorTrap {
public:
    JpegErrorTrap() = default;
    JpegErrorTrap(const JpegErrorTrap&) = delete;
    JpegErrorTrap& operator=(const JpegErrorTrap&) = delete;

    // Fills in the standard manager (jpeg_std_error) with the returning exit; point cinfo.err at it.
    // Quiet: libjpeg's warnings (damaged but readable data) are not printed.
    jpeg_error_mgr* setUp(bool quiet = false);

    // Runs one libjpeg step; false when it raised a fatal error (see message()). The step must
    // hold no object with a destructor while it is inside libjpeg.
    template <class Step>
    bool run(Step&& step) {
        if (setjmp(jump_)) return false;
        step();
        return true;
    }

    // libjpeg's standard text of the last fatal error.
    std::string message() const { return message_; }

private:
    static void errorExit(j_common_ptr cinfo);

    // First member: libjpeg hands back a pointer to it, which is a pointer to the trap.
    jpeg_error_mgr manager_{};
    std::jmp_buf jump_;
    char message_[JMSG_LENGTH_MAX] = {};
};

}  // namespace platform
