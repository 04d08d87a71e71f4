/*
 * Catches libjpeg's fatal errors: the manager from setUp exits through errorExit, which stores
 * libjpeg's message in the trap and longjmps to jump_, which must be set beforehand.
 */
#include "encoder/JpegErrorTrap.h"

#include <type_traits>

jpeg_error_mgr* JpegErrorTrap::setUp() {
    jpeg_std_error(&manager_);
    manager_.error_exit = &JpegErrorTrap::errorExit;
    return &manager_;
}

void JpegErrorTrap::errorExit(j_common_ptr cinfo) {
    static_assert(std::is_standard_layout_v<JpegErrorTrap>);
    // The cast holds only while manager_ sits at the start of this standard-layout trap.
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message_);
    std::longjmp(trap->jump_, 1);
}
