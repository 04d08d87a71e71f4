#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TwitterScheissHaus : public platform::MovieClip {
public:
    TwitterScheissHaus() { SymbolCatalogue::build(*this, "TwitterScheissHaus"); }
};
