/*
 * A movie clip whose children come from catalogue symbol "Like".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class Like : public platform::MovieClip {
public:
    Like() { SymbolCatalogue::build(*this, "Like"); }
};
