/*
 * A movie clip whose children come from catalogue symbol "ServerOff".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class ServerOff : public platform::MovieClip {
public:
    ServerOff() { SymbolCatalogue::build(*this, "ServerOff"); }
};
