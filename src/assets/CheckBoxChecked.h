/*
 * A movie clip whose children come from catalogue symbol "CheckBoxChecked".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class CheckBoxChecked : public platform::MovieClip {
public:
    CheckBoxChecked() { SymbolCatalogue::build(*this, "CheckBoxChecked"); }
};
