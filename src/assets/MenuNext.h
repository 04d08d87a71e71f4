/*
 * Clip built from symbol "MenuNext"; nested occurrences become this class.
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class MenuNext : public platform::MovieClip {
public:
    MenuNext() { SymbolCatalogue::build(*this, "MenuNext"); }
};
