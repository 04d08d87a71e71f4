/*
 * A movie clip whose children come from the catalogue symbol "SongRequestBackground".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SongRequestBackground : public platform::MovieClip {
public:
    SongRequestBackground() { SymbolCatalogue::build(*this, "SongRequestBackground"); }
};
