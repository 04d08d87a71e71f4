/*
 * A movie clip whose children come from catalogue symbol "ServerOn".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class ServerOn : public platform::MovieClip {
public:
    ServerOn() { SymbolCatalogue::build(*this, "ServerOn"); }
};
