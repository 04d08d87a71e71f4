/*
 * A movie clip whose children come from catalogue symbol "SettingIcon".
 */
#pragma once

#include "assets/SymbolCatalogue.h"
#include "platform/display/MovieClip.h"

class SettingIcon : public platform::MovieClip {
public:
    SettingIcon() { SymbolCatalogue::build(*this, "SettingIcon"); }
};
