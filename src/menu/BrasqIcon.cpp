/*
 * Builds an icon from a named symbol and centres its drawing. The icon then switches between
 * active (no filter, overlay hidden) and inactive (dimmed by a colour matrix, overlay shown).
 */
#include "menu/BrasqIcon.h"

#include "assets/BrasqIconInactive.h"
#include "assets/SymbolCatalogue.h"
#include "platform/display/ColorMatrixFilter.h"

BrasqIcon::BrasqIcon(const std::string& symbol) : _icon(platform::make<BrasqIconInactive>()) {
    SymbolCatalogue::build(*this, symbol);
    _gfx = getChildAt(0);
    _gfx->setX(_gfx->width() * -0.5);
    _gfx->setY(_gfx->height() * -0.5);
    // Added after the drawing, so the overlay lies above it.
    addChild(_icon);
    setActive(true);
}

// Activity is read back from the overlay's visibility, so no separate flag is kept.
bool BrasqIcon::active() const { return !_icon->visible(); }

void BrasqIcon::setActive(bool value) {
    _icon->setVisible(!value);
    if (value) {
        _gfx->setFilters({});
    } else {
        // Half brightness and half opacity.
        _gfx->setFilters({std::make_shared<platform::ColorMatrixFilter>(std::vector<double>{
            0.5, 0, 0, 0, 0,  //
            0, 0.5, 0, 0, 0,  //
            0, 0, 0.5, 0, 0,  //
            0, 0, 0, 0.5, 0})});
    }
}
