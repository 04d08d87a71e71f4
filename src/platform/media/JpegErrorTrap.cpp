/*
 * Installs libjpeg's standard error manager with an exit that keeps the formatted message and
 * longjmps back to run's setjmp, and optionally silences warnings.
 */
#include "platform/media/JpegErrorTrap.h"

#include <type_traits>

namespace platform {

namespace {
void silent(j_common_ptr) {}
}  // namespace

jpeg_error_mgr* JpegErrorTrap::setUp(bool quiet) {
    jpeg_std_error(&manager_);
    manager_.error_exit = &JpegErrorTrap::errorExit;
    if (quiet) manager_.output_message = &silent;
    message_[0] = '\0';
    return &manager_;
}

void JpegErrorTrap::errorExit(j_common_ptr cinfo) {
    static_assert(std::is_standard_layout_v<JpegErrorTrap>);
    // Valid because manager_ is the first member of a standard-layout class.
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message_);
    std::longjmp(trap->jump_, 1);
}

}  // namespace platform
