/*
 * A movie clip whose children come from catalogue symbol "BrasqSteine".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class BrasqSteine : public platform::MovieClip {
public:
    BrasqSteine() { SymbolCatalogue::build(*this, "BrasqSteine"); }
};
