/*
 * A movie clip whose children come from the catalogue symbol "SongVotingHeadline".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SongVotingHeadline : public platform::MovieClip {
public:
    SongVotingHeadline() { SymbolCatalogue::build(*this, "SongVotingHeadline"); }
};
