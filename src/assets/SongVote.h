/*
 * A movie clip whose children come from catalogue symbol "SongVote".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SongVote : public platform::MovieClip {
public:
    SongVote() { SymbolCatalogue::build(*this, "SongVote"); }
};
