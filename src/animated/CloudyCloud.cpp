/*
 * Builds a cloud from a catalogue symbol and caches it as a bitmap. On every frame it moves left
 * by its speed, scaled to the stage's frame rate, and once it has left the stage on the left it is
 * placed again. Being added to the stage triggers the same placement: just right of the stage,
 * with a fresh random scale, height and speed.
 */
#include "animated/CloudyCloud.h"

#include "assets/SymbolCatalogue.h"
#include "platform/core/Random.h"
#include "platform/display/Stage.h"

using platform::Event;

namespace {
// The drift is designed in pixels per frame at this rate.
constexpr double kDesignFrameRate = 51;
}

CloudyCloud::CloudyCloud(const std::string& symbol) {
    SymbolCatalogue::build(*this, symbol);
    setCacheAsBitmap(true);
    setCacheAsBitmapMatrix(platform::Matrix{});
    addEventListener(Event::ENTER_FRAME, this, &CloudyCloud::move);
    addEventListener(Event::ADDED_TO_STAGE, this, &CloudyCloud::moveinitHandler);
}

void CloudyCloud::moveinit() {
    platform::Stage* s = stage();
    if (!s) return;
    const double W = s->stageWidth(), H = s->stageHeight();
    setX(W + 20);
    double r1 = platform::random();
    setScaleX(0.5 + 0.5 * r1);
    setScaleY(scaleX());
    double r2 = platform::random();
    // The height range keeps the cloud above the ground strip: with H 960, _backHeight 200 and
    // height 100, y falls in [-100, 560).
    setY(r2 * (H - _backHeight - height()) - 100);
    double r3 = platform::random();
    // Speed lies in [0, 5) pixels per design frame, so a cloud can be almost still.
    _speed = 5 * r3;
}

void CloudyCloud::move(Event&) {
    platform::Stage* s = stage();
    // Keeps the apparent speed when the stage runs at another frame rate.
    double perFrame = s ? _speed * kDesignFrameRate / s->frameRate() : _speed;
    setX(x() - perFrame);
    setCacheAsBitmapMatrix(_matrix);
    // With a width of 100, the cloud is placed again once x drops below -150, i.e. fully past the
    // left edge.
    if (x() < -50 - width()) moveinit();
}

void CloudyCloud::draw() {
    platform::Stage* s = stage();
    if (!s) return;
    double r1 = platform::random();
    setY(r1 * (s->stageHeight() - _backHeight - height()) - 100);
    double r2 = platform::random();
    _speed = 5 * r2;
}
