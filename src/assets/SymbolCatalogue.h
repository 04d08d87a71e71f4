#pragma once

#include "platform/display/BitmapData.h"
#include "platform/display/MovieClip.h"

#include <string>

// Builds symbol instances from the drawings listed in assets/symbols/catalogue.tsv: each
// symbol's children in order, drawings placed on their extents, named clips with their
// transforms, and nested symbols.
class SymbolCatalogue {
public:
    // Adds the children of `symbol` to `clip`. Throws std::runtime_error for an unknown
    // symbol or a catalogue that cannot be read.
    static void build(platform::MovieClip& clip, const std::string& symbol);
    // The picture of a bitmap symbol at its own size.
    static platform::BitmapDataPtr bitmap(const std::string& symbol);
    // Every symbol named in the catalogue, in catalogue order.
    static std::vector<std::string> symbols();
    // The folder holding the art.
    static std::string assetDirectory();
};
