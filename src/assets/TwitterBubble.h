#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TwitterBubble : public platform::MovieClip {
public:
    TwitterBubble() { SymbolCatalogue::build(*this, "TwitterBubble"); }
};
