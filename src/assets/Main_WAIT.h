#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/Bitmap.h"

// The full-screen wait picture, 640 x 960.
class Main_WAIT : public platform::Bitmap {
public:
    Main_WAIT() : platform::Bitmap(picture()) {}

private:
    // Drawn once; every instance shows the same pixels.
    static platform::BitmapDataPtr picture() {
        static platform::BitmapDataPtr data = SymbolCatalogue::bitmap("Main_WAIT");
        return data;
    }
};
