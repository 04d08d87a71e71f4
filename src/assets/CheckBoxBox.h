/*
 * A movie clip whose children come from catalogue symbol "CheckBoxBox".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class CheckBoxBox : public platform::MovieClip {
public:
    CheckBoxBox() { SymbolCatalogue::build(*this, "CheckBoxBox"); }
};
