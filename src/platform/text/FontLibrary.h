#pragma once

#include "platform/text/TextFormat.h"

#include <pango/pango.h>

#include <memory>

namespace platform {

using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

// The fonts of the application. The first use loads the font aliases (fonts.conf of the
// asset folder) into fontconfig, so that "TypeWriter", "Dakota", "Arial" and "_sans" reach
// faces of the installed font packages, and makes the one Pango context all text uses.
class FontLibrary {
public:
    // Metrics are unhinted, so text measures the same at every scale it is drawn at.
    static PangoContext* context();
    // The Pango font for a fully set format: family, size in pixels, weight.
    static FontDescriptionPtr describe(const TextFormat& format);
};

}  // namespace platform
