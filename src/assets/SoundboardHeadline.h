/*
 * A movie clip whose children come from the catalogue symbol "SoundboardHeadline".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SoundboardHeadline : public platform::MovieClip {
public:
    SoundboardHeadline() { SymbolCatalogue::build(*this, "SoundboardHeadline"); }
};
