/*
 * Builds the sun from a catalogue symbol and caches its mouth and rays children as bitmaps. The
 * rays tween to -320 degrees over 20 s and repeat without end. The mouth swings through a timeout
 * that calls rotateMouth, which schedules the next swing in turn.
 */
#include "animated/SunnySun.h"

#include "assets/SymbolCatalogue.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Random.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenLite.h"
#include "platform/tween/TweenMax.h"

SunnySun::SunnySun(const std::string& symbol) {
    SymbolCatalogue::build(*this, symbol);
    _mouth = std::dynamic_pointer_cast<platform::MovieClip>(getChildByName("mouth"));
    _rays = std::dynamic_pointer_cast<platform::MovieClip>(getChildByName("rays"));
    for (auto& part : {_mouth, _rays}) {
        part->setCacheAsBitmap(true);
        part->setCacheAsBitmapMatrix(platform::Matrix{});
    }
    std::weak_ptr<void> alive = lifeToken();
    // The weak life token makes a timeout that fires after the sun is gone do nothing, which ends
    // the chain.
    platform::setTimeout([this, alive] { if (!alive.expired()) rotateMouth(); }, 3000);
    platform::TweenMax::to(_rays, 20, {.props = {{"rotation", -320}}, .ease = platform::None::easeNone, .repeat = -1});
}

void SunnySun::rotateMouth() {
    double r = platform::random();
    // The target angle lies between 135 and 180 degrees, reached by the shorter way round.
    platform::TweenLite::to(_mouth, 2, {.shortRotation = {{"rotation", 180 - 45 * r}}});
    std::weak_ptr<void> alive = lifeToken();
    platform::setTimeout([this, alive] { if (!alive.expired()) rotateMouth(); }, 3000);
}
