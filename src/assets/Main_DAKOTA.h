#pragma once

#include "platform/text/FontLibrary.h"

#include <string>

// The embedded handwriting face, reached by text fields through its name.
class Main_DAKOTA {
public:
    static inline const std::string fontName = "Dakota";
    // Holding the asset makes the face available to every text field.
    Main_DAKOTA() { platform::FontLibrary::context(); }
};
