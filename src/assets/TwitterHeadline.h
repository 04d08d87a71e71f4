#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TwitterHeadline : public platform::MovieClip {
public:
    TwitterHeadline() { SymbolCatalogue::build(*this, "TwitterHeadline"); }
};
