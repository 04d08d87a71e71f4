/*
 * Stacks the lit lamp over the dark one at half scale, cached as a bitmap; setConnected shows
 * exactly one of the two.
 */
#include "menu/ServerConnectionIndicator.h"

#include "assets/ServerOff.h"
#include "assets/ServerOn.h"

ServerConnectionIndicator::ServerConnectionIndicator()
    : _on(platform::make<ServerOn>()), _off(platform::make<ServerOff>()) {
    setCacheAsBitmap(true);
    setCacheAsBitmapMatrix(platform::Matrix{});
    addChild(_off);
    addChild(_on);
    setScaleX(0.5);
    setScaleY(0.5);
}

void ServerConnectionIndicator::setConnected(bool value) {
    _off->setVisible(!value);
    _on->setVisible(value);
}
