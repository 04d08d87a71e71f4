#pragma once

#include <string>

// A contact sheet of every symbol of the catalogue, each drawn through the runtime's own
// renderer with its name below it; for looking over the art.
class SymbolSheet {
public:
    // Writes the sheet as a PNG file; throws std::runtime_error when it cannot be written.
    static void write(const std::string& path);
};
