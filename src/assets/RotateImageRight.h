/*
 * A movie clip whose children come from the catalogue symbol "RotateImageRight".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class RotateImageRight : public platform::MovieClip {
public:
    RotateImageRight() { SymbolCatalogue::build(*this, "RotateImageRight"); }
};
