/*
 * Shows a taken picture full screen over a dimmed backdrop with accept, reject and two turn
 * buttons, and turns their clicks into events. setBitmap puts the picture beneath the buttons and
 * calls drawImage, which draw also calls on a resize; drawImage sizes the picture and places the
 * buttons for the stage's orientation and width. One click listener routes by target: accept
 * announces waiting and, 500 ms later, a save and removal from the stage; reject only removes; the
 * turns only dispatch events.
 */
#include "cam/BrasqCamSelection.h"

#include "assets/Dislike.h"
#include "assets/Like.h"
#include "assets/RotateImageLeft.h"
#include "assets/RotateImageRight.h"
#include "cam/BrasqCam.h"
#include "data/events/TavolexEvent.h"
#include "platform/core/EventLoop.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/Stage.h"
#include "platform/display/StageOrientation.h"
#include "platform/tween/TweenMax.h"

#include <algorithm>
#include <stdexcept>

using platform::make;

namespace {

// Room kept between two buttons, and between a button and the stage's edge.
constexpr double kGap = 4;

// The button's extent at scale 1 around its centre.
platform::Rectangle extentOf(const platform::DisplayObject& button) { return button.getBounds(&button); }

}  // namespace

BrasqCamSelection::BrasqCamSelection()
    : _like(make<Like>()), _dislike(make<Dislike>()), _toLeft(make<RotateImageLeft>()),
      _toRight(make<RotateImageRight>()) {
    addChild(_like);
    addChild(_dislike);
    addChild(_toLeft);
    addChild(_toRight);
    // Accept and reject start hidden and enlarged; the tweens below shrink them to scale 1 and
    // fade them in over one second, accept after 3 s and reject half a second later.
    for (auto* button : {static_cast<platform::DisplayObject*>(_like.get()), static_cast<platform::DisplayObject*>(_dislike.get())}) {
        button->setCacheAsBitmap(true);
        button->setCacheAsBitmapMatrix(platform::Matrix{});
        button->setAlpha(0);
        button->setScaleX(1.3);
        button->setScaleY(1.3);
    }
    platform::TweenMax::to(_like.get(), 1.0, {.props = {{"scaleX", 1}, {"scaleY", 1}, {"alpha", 1}}, .delay = 3});
    platform::TweenMax::to(_dislike.get(), 1.0, {.props = {{"scaleX", 1}, {"scaleY", 1}, {"alpha", 1}}, .delay = 3.5});
    // One listener serves the whole item; clickHandler ignores any click whose target is none of
    // the four buttons.
    addEventListener(platform::MouseEvent::CLICK, this, &BrasqCamSelection::clickHandler);
}

void BrasqCamSelection::setBitmap(const platform::BitmapDataPtr& picture) {
    if (_bmp) {
        removeChild(_bmp);
        _bmp.reset();
    }
    _bmp = make<platform::Bitmap>(picture, platform::PixelSnapping::AUTO, true);
    _bmp->setFilters({std::make_shared<platform::DropShadowFilter>(0, 0, 0x000000, 0.7, 20, 20, 1, 3, false, false, false)});
    // Index 0 keeps the picture under the buttons added in the constructor; while the item is off
    // the stage, drawImage does nothing until a later draw.
    addChildAt(_bmp, 0);
    drawImage();
}

void BrasqCamSelection::draw() {
    if (_bmp) drawImage();
}

void BrasqCamSelection::drawImage() {
    platform::Stage* s = stage();
    if (!s || !_bmp) return;
    const double w = s->stageWidth(), h = s->stageHeight();
    graphics().clear();
    graphics().beginFill(0x000000, 0.8);
    graphics().drawRect(0, 0, w, h);

    const auto& bmd = _bmp->bitmapData();
    // A tall picture is fit to the stage height less 100, any other to the width less 30, and the
    // other scale is copied so its proportions stay; it is then centred and lifted 40 up to leave
    // room for the buttons below.
    if (bmd->height() > bmd->width()) {
        _bmp->setHeight(h - 100);
        _bmp->setScaleX(_bmp->scaleY());
    } else {
        _bmp->setWidth(w - 30);
        _bmp->setScaleY(_bmp->scaleX());
    }
    _bmp->setX((w - _bmp->width()) * 0.5);
    _bmp->setY((h - _bmp->height()) * 0.5 - 40);

    const std::string& o = s->orientation();
    // Extents are taken in each button's own space at scale 1, so a button still shrinking in its
    // tween is measured at its final size.
    const platform::Rectangle like = extentOf(*_like), dislike = extentOf(*_dislike), left = extentOf(*_toLeft),
                              right = extentOf(*_toRight);
    if (o == platform::StageOrientation::ROTATED_LEFT || o == platform::StageOrientation::ROTATED_RIGHT) {
        _dislike->setX(0.85 * w);
        _like->setX(0.15 * w);
        _like->setY(0.5 * h);
        _dislike->setY(0.5 * h);
        // The turn buttons below accept and reject, instead of wherever they were.
        const double below = 0.5 * h + std::max(like.bottom(), dislike.bottom()) - std::min(left.y, right.y) + kGap;
        _toLeft->setX(0.15 * w);
        _toRight->setX(0.85 * w);
        _toLeft->setY(below);
        _toRight->setY(below);
        return;
    }
    // The last row stays on the stage, also where 0.9 of the height would cut it.
    const double row = std::min(0.9 * h, h - std::max({like.bottom(), dislike.bottom(), left.bottom(), right.bottom()}) - kGap);
    double likeX = 0.4 * w, dislikeX = 0.6 * w;
    double turnRow = row;
    // Checks the three gaps of the row left turn, accept, reject, right turn; e.g. at w 300 with
    // accept and reject spanning -30..30, accept's right edge plus the gap is 154, past reject's
    // left edge at 150, so the row is crowded.
    const bool crowded = 50 + left.right() + kGap > likeX + like.x || likeX + like.right() + kGap > dislikeX + dislike.x ||
                         dislikeX + dislike.right() + kGap > w - 50 + right.x;
    if (crowded) {
        // Too narrow for one row: accept and reject move apart, the turn buttons go to the top
        // corners, where they cover no more than a corner of the picture (not its caption).
        const double half = std::max(like.right(), -dislike.x) + kGap / 2;
        // half puts the two inner edges kGap apart around the centre: in that example half is 32,
        // giving accept at 118 and reject at 182, with edges at 148 and 152.
        likeX = 0.5 * w - half;
        dislikeX = 0.5 * w + half;
        turnRow = kGap - std::min(left.y, right.y);
    }
    _dislike->setX(dislikeX);
    _like->setX(likeX);
    _like->setY(row);
    _dislike->setY(row);
    _toLeft->setY(turnRow);
    _toRight->setY(turnRow);
    _toLeft->setX(50);
    _toRight->setX(w - 50);
}

void BrasqCamSelection::clickHandler(platform::MouseEvent& e) {
    auto* target = e.target();
    if (target == _like.get()) {
        TavolexEvent waiting(TavolexEvent::WAITING_ON);
        dispatchEvent(waiting);
        // The closure holds a shared pointer, so the item lives until the delayed save even if it
        // leaves the stage first.
        auto keep = std::static_pointer_cast<BrasqCamSelection>(self());
        platform::setTimeout([keep] { keep->waitDelay(); }, 500);
    } else if (target == _dislike.get()) {
        if (platform::Stage* s = stage()) s->removeChild(self());
    } else if (target == _toLeft.get()) {
        TavolexEvent turn(TavolexEvent::ROTATE_SELECTION_LEFT);
        dispatchEvent(turn);
    } else if (target == _toRight.get()) {
        TavolexEvent turn(TavolexEvent::ROTATE_SELECTION_RIGHT);
        dispatchEvent(turn);
    }
}

void BrasqCamSelection::waitDelay() {
    platform::Event saveEvent(BrasqCam::SAVE, true, false);
    dispatchEvent(saveEvent);
    try {
        platform::Stage* s = stage();
        if (!s) throw std::logic_error("the preview is no longer on the stage");
        s->removeChild(self());
    } catch (const std::exception&) {
        // Already gone (the save took it away, or a second accept): nothing more to do.
    }
}
