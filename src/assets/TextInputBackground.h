#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TextInputBackground : public platform::MovieClip {
public:
    TextInputBackground() { SymbolCatalogue::build(*this, "TextInputBackground"); }
};
