/*
 * Hooks each page's stageAdded to the added-to-stage event; by default the page is drawn and its
 * alpha tweened from 0 to 1.
 */
#include "menu/BasicBrasqItem.h"

#include "platform/tween/TweenMax.h"

BasicBrasqItem::BasicBrasqItem() {
    addEventListener(platform::Event::ADDED_TO_STAGE, this, &BasicBrasqItem::stageAddedHandler);
}

void BasicBrasqItem::stageAdded(platform::Event&) {
    setAlpha(0);
    draw();
    platform::TweenMax::to(this, 1.0, {.props = {{"alpha", 1}}});
}
