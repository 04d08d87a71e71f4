/*
 * Lays every catalogue symbol out in a six-column grid, each scaled down to fit its square cell
 * and labelled with its name beneath, then renders the whole stage to a PNG file.
 */
#include "assets/SymbolSheet.h"

#include "assets/Main_WAIT.h"
#include "assets/SymbolCatalogue.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormatAlign.h"

#include <algorithm>
#include <cmath>

using platform::make;

namespace {
constexpr int kColumns = 6;
constexpr double kCell = 220;        // square cell per symbol
constexpr double kPicture = 190;     // room for the drawing inside a cell
constexpr double kLabelHeight = 22;
}  // namespace

void SymbolSheet::write(const std::string& path) {
    const std::vector<std::string> names = SymbolCatalogue::symbols();
    // Rows round up: 13 symbols give 3 rows and a stage of 1320 by 726.
    const int rows = int(std::ceil(double(names.size()) / kColumns));
    auto stage = make<platform::Stage>(int(kColumns * kCell), int(rows * (kCell + kLabelHeight)));
    stage->setColor(0xF2F2F2);

    for (std::size_t i = 0; i < names.size(); ++i) {
        const double cellX = double(i % kColumns) * kCell;
        const double cellY = double(i / kColumns) * (kCell + kLabelHeight);

        std::shared_ptr<platform::DisplayObject> symbol;
        // Main_WAIT is a bitmap symbol, whose row build would skip, so it is made through its own
        // class.
        if (names[i] == "Main_WAIT") {
            symbol = make<Main_WAIT>();
        } else {
            auto clip = make<platform::MovieClip>();
            SymbolCatalogue::build(*clip, names[i]);
            symbol = clip;
        }
        // Scaled to fit its cell, centred, whatever its origin.
        platform::Rectangle b = symbol->getBounds(symbol.get());
        // Never enlarged, and the max guards a zero-sized drawing; bounds of 380 by 95 give min(1,
        // 0.5, 2) = 0.5.
        const double scale = std::min({1.0, kPicture / std::max(b.width, 1.0), kPicture / std::max(b.height, 1.0)});
        symbol->setScaleX(scale);
        symbol->setScaleY(scale);
        // Subtracting the scaled bound origin cancels any offset of the drawing from its origin;
        // 380 wide at 0.5 is 190 and starts 15 into the cell.
        symbol->setX(cellX + (kCell - b.width * scale) / 2 - b.x * scale);
        symbol->setY(cellY + (kCell - b.height * scale) / 2 - b.y * scale);
        stage->addChild(symbol);

        auto label = make<platform::TextField>();
        platform::TextFormat format("_sans", 13, 0x222222);
        format.align = platform::TextFormatAlign::CENTER;
        label->setDefaultTextFormat(format);
        label->setWidth(kCell);
        label->setHeight(kLabelHeight);
        label->setX(cellX);
        label->setY(cellY + kCell);
        label->setText(names[i]);
        stage->addChild(label);
    }
    platform::Renderer renderer;
    renderer.writePng(*stage, path);
}
