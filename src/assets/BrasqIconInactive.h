/*
 * A movie clip whose children come from catalogue symbol "BrasqIconInactive".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class BrasqIconInactive : public platform::MovieClip {
public:
    BrasqIconInactive() { SymbolCatalogue::build(*this, "BrasqIconInactive"); }
};
