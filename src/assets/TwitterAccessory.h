#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TwitterAccessory : public platform::MovieClip {
public:
    TwitterAccessory() { SymbolCatalogue::build(*this, "TwitterAccessory"); }
};
