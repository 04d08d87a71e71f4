/*
 * A movie clip whose children come from catalogue symbol "Dislike".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class Dislike : public platform::MovieClip {
public:
    Dislike() { SymbolCatalogue::build(*this, "Dislike"); }
};
