#pragma once

#include "platform/text/FontLibrary.h"

#include <string>

// The embedded typewriter face, reached by text fields through its name.
class Main_TYPEWRITER {
public:
    static inline const std::string fontName = "TypeWriter";
    // Holding the asset makes the face available to every text field.
    Main_TYPEWRITER() { platform::FontLibrary::context(); }
};
