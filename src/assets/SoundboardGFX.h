/*
 * A movie clip whose children come from catalogue symbol "SoundboardGFX".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SoundboardGFX : public platform::MovieClip {
public:
    SoundboardGFX() { SymbolCatalogue::build(*this, "SoundboardGFX"); }
};
