#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class TwitterSend : public platform::MovieClip {
public:
    TwitterSend() { SymbolCatalogue::build(*this, "TwitterSend"); }
};
