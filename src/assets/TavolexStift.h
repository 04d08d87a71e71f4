#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TavolexStift : public platform::MovieClip {
public:
    TavolexStift() { SymbolCatalogue::build(*this, "TavolexStift"); }
};
