/*
 * Loads a tab-separated catalogue once, on first use, into rows grouped by symbol, and turns those
 * rows into display objects. build walks one symbol's rows in file order and appends one named,
 * transformed child per row: an SVG drawing, a drawing wrapped in its own clip, a nested symbol
 * built the same way, or an empty clip. bitmap instead renders the SVG of a symbol's first row
 * into pixel data.
 */
#include "assets/SymbolCatalogue.h"

#include "assets/MenuNext.h"
#include "assets/MenuPrev.h"
#include "assets/TwitterSend.h"

#include "platform/display/SvgDrawing.h"

#include <librsvg/rsvg.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// One catalogue line: cells 0, 2, 3 and 4 give symbol, name, kind and source, cells 5 to 8 the
// extent and cells 9 to 14 the matrix; cell 1 is never read.
struct Row {
    std::string symbol, name, kind, source;
    platform::Rectangle extent;
    platform::Matrix matrix;
};

// A "-" cell reads as 0; other text goes to std::stod, which throws for non-numeric text, so one
// bad number aborts the whole load.
double number(const std::string& s) { return s == "-" ? 0.0 : std::stod(s); }

const std::map<std::string, std::vector<Row>>& catalogue() {
    // Built once by a static initializer; if it throws, the static stays uninitialised and the
    // next call reads the file again.
    static const std::map<std::string, std::vector<Row>> rows = [] {
        std::map<std::string, std::vector<Row>> out;
        std::string path = SymbolCatalogue::assetDirectory() + "/symbols/catalogue.tsv";
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot read the symbol catalogue " + path);
        std::string line;
        std::getline(in, line);  // column names
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            std::vector<std::string> f;
            std::stringstream ss(line);
            // std::getline drops a trailing empty cell, so a line ending in a tab counts one cell
            // fewer.
            for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
            // Each line needs at least 15 cells; any beyond the fifteenth are ignored.
            if (f.size() < 15) throw std::runtime_error("malformed catalogue line: " + line);
            Row r{f[0], f[2] == "-" ? "" : f[2], f[3], f[4],
                  {number(f[5]), number(f[6]), number(f[7]), number(f[8])},
                  {number(f[9]), number(f[10]), number(f[11]), number(f[12]), number(f[13]), number(f[14])}};
            // Rows of one symbol keep their file order, which becomes the child order in build.
            out[r.symbol].push_back(std::move(r));
        }
        return out;
    }();
    return rows;
}

std::string svgPath(const std::string& source) { return SymbolCatalogue::assetDirectory() + "/symbols/" + source; }

// A nested symbol with a class of its own is an instance of that class, so that the parent's
// named child can be taken as it.
std::shared_ptr<platform::MovieClip> nestedInstance(const std::string& symbol) {
    if (symbol == "TwitterSend") return platform::make<TwitterSend>();
    if (symbol == "MenuPrev") return platform::make<MenuPrev>();
    if (symbol == "MenuNext") return platform::make<MenuNext>();
    auto clip = platform::make<platform::MovieClip>();
    SymbolCatalogue::build(*clip, symbol);
    return clip;
}

}  // namespace

std::string SymbolCatalogue::assetDirectory() {
    // A non-empty TAVOLEX_ASSET_DIR environment variable wins over the compiled-in default.
    if (const char* dir = std::getenv("TAVOLEX_ASSET_DIR"); dir && *dir) return dir;
    return TAVOLEX_ASSET_DIR;
}

// Names come out sorted by name, since std::map orders its keys.
std::vector<std::string> SymbolCatalogue::symbols() {
    std::vector<std::string> out;
    for (auto& [name, rows] : catalogue()) out.push_back(name);
    return out;
}

void SymbolCatalogue::build(platform::MovieClip& clip, const std::string& symbol) {
    auto it = catalogue().find(symbol);
    if (it == catalogue().end()) throw std::runtime_error("unknown symbol " + symbol);
    // Children are appended after any the clip already has; nothing is cleared first.
    for (const Row& r : it->second) {
        std::shared_ptr<platform::DisplayObject> child;
        if (r.kind == "drawing") {
            child = platform::make<platform::SvgDrawing>(svgPath(r.source), r.extent.x, r.extent.y, r.extent.width, r.extent.height);
        } else if (r.kind == "clip") {
            // Wrapping the drawing lets the row's matrix move the holder while the drawing keeps
            // its extent inside it.
            auto holder = platform::make<platform::MovieClip>();
            holder->addChild(platform::make<platform::SvgDrawing>(svgPath(r.source), r.extent.x, r.extent.y, r.extent.width, r.extent.height));
            child = holder;
        } else if (r.kind == "symbol") {
            child = nestedInstance(r.source);
        } else if (r.kind == "empty") {
            child = platform::make<platform::MovieClip>();
        } else {
            continue;  // bitmaps are not children of a clip
        }
        child->setName(r.name);
        child->setMatrix(r.matrix);
        clip.addChild(child);
    }
}

platform::BitmapDataPtr SymbolCatalogue::bitmap(const std::string& symbol) {
    auto it = catalogue().find(symbol);
    // Only the first row of the symbol is looked at, and it must be of kind bitmap.
    if (it == catalogue().end() || it->second.front().kind != "bitmap")
        throw std::runtime_error("unknown bitmap symbol " + symbol);
    const Row& r = it->second.front();
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, void (*)(gpointer)> handle(
        rsvg_handle_new_from_file(svgPath(r.source).c_str(), &error), g_object_unref);
    if (!handle) {
        std::string msg = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot load " + r.source + ": " + msg);
    }
    auto data = std::make_shared<platform::BitmapData>(int(r.extent.width), int(r.extent.height), true, 0xFFFFFFFF);
    cairo_t* cr = cairo_create(data->surface());
    RsvgRectangle viewport{0, 0, r.extent.width, r.extent.height};
    rsvg_handle_render_document(handle.get(), cr, &viewport, nullptr);
    cairo_destroy(cr);
    // Drawing went straight to the cairo surface, so both cairo and the BitmapData are told the
    // pixels changed.
    cairo_surface_mark_dirty(data->surface());
    data->markChanged();
    return data;
}
