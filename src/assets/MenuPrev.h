/*
 * Clip built from symbol "MenuPrev"; nested occurrences become this class.
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class MenuPrev : public platform::MovieClip {
public:
    MenuPrev() { SymbolCatalogue::build(*this, "MenuPrev"); }
};
