#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

#include <string>

// Base of the sound buttons: the face drawing the symbol brings.
class SoundBoardIcon : public platform::MovieClip {
protected:
    explicit SoundBoardIcon(const std::string& symbol) { SymbolCatalogue::build(*this, symbol); }
};
