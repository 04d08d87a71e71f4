/*
 * A movie clip whose children come from catalogue symbol "SongRequestIcon".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SongRequestIcon : public platform::MovieClip {
public:
    SongRequestIcon() { SymbolCatalogue::build(*this, "SongRequestIcon"); }
};
