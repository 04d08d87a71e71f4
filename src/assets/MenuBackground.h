/*
 * A movie clip whose children come from catalogue symbol "MenuBackground".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class MenuBackground : public platform::MovieClip {
public:
    MenuBackground() { SymbolCatalogue::build(*this, "MenuBackground"); }
};
