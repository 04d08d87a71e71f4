/*
 * A movie clip whose children come from catalogue symbol "RotateImageLeft".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class RotateImageLeft : public platform::MovieClip {
public:
    RotateImageLeft() { SymbolCatalogue::build(*this, "RotateImageLeft"); }
};
