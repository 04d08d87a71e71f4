/*
 * Holds the menu's icons at one point and pages between them by swipe. addItem places each icon,
 * and init listens to stage touches. A touch begin starts tracking moves; a move farther than 40%
 * of the stage width calls clickHandler. clickHandler slides the old icon out and the next one in,
 * wrapping at both ends. Server-dependent icons are listed apart, so setServerConnected can switch
 * them.
 */
#include "menu/TavolexMenu.h"

#include "assets/MenuBackground.h"
#include "menu/BrasqIcon.h"
#include "platform/display/Stage.h"
#include "platform/tween/TweenLite.h"

#include <cmath>

using platform::TouchEvent;

TavolexMenu::TavolexMenu() : _back(platform::make<MenuBackground>()) { addChild(_back); }

void TavolexMenu::addItem(std::shared_ptr<platform::Sprite> item, bool dependsOnServer) {
    // Icons after the first wait one _offset right of the shown place.
    item->setX(_items.empty() ? POSX : POSX + _offset);
    item->setY(POSY);
    // Only the first icon ever added is shown.
    item->setVisible(numChildren() == 1);
    addChild(item);
    _items.push_back(item);
    if (dependsOnServer) _serverDependency.push_back(item);
}

double TavolexMenu::baseWidth() const { return _back->width(); }

double TavolexMenu::baseHeight() const { return _back->height(); }

void TavolexMenu::setServerConnected(bool value) {
    for (auto& item : _serverDependency)
        if (auto* icon = dynamic_cast<BrasqIcon*>(item.get())) icon->setActive(value);
}

void TavolexMenu::init(platform::Event& e) {
    BasicBrasqItem::init(e);
    stage()->addEventListener(TouchEvent::TOUCH_BEGIN, this, &TavolexMenu::touchHandler);
    stage()->addEventListener(TouchEvent::TOUCH_END, this, &TavolexMenu::touchHandler);
}

void TavolexMenu::uninit(platform::Event& e) {
    BasicBrasqItem::uninit(e);
    if (platform::Stage* s = stage()) {
        s->removeEventListener(TouchEvent::TOUCH_BEGIN, this, &TavolexMenu::touchHandler);
        s->removeEventListener(TouchEvent::TOUCH_END, this, &TavolexMenu::touchHandler);
        // TOUCH_MOVE is removed as well, since a touch begin may have left it listening.
        s->removeEventListener(TouchEvent::TOUCH_MOVE, this, &TavolexMenu::touchHandler);
    }
}

void TavolexMenu::touchHandler(TouchEvent& e) {
    if (e.type() == TouchEvent::TOUCH_BEGIN) {
        // Each touch begin restarts the measurement from where this touch started.
        _touchStart = e.stageX;
        stage()->addEventListener(TouchEvent::TOUCH_MOVE, this, &TavolexMenu::touchHandler);
    } else if (e.type() == TouchEvent::TOUCH_MOVE) {
        double d = _touchStart - e.stageX;
        // On a 1000-wide stage, a finger moved more than 400 to the right (d < 0) pages back.
        if (std::abs(d) > stage()->stageWidth() * 0.4) {
            stage()->removeEventListener(TouchEvent::TOUCH_MOVE, this, &TavolexMenu::touchHandler);
            clickHandler(d < 0);
        }
    }
}

void TavolexMenu::clickHandler(bool previous) {
    if (_items.empty()) return;  // nothing to page through
    auto old = _items[_act];
    double dir;
    if (previous) {
        // Stepping back from 0 wraps to the last index: with 4 icons _act becomes 4, then 3.
        if (_act == 0) _act = unsigned(_items.size());
        --_act;
        dir = 1;
    } else {
        // Stepping forward from the last index wraps to 0.
        _act = _act < _items.size() - 1 ? _act + 1 : 0;
        dir = -1;
    }
    auto next = _items[_act];
    // Going back (dir +1), the next icon enters from POSX - 500 while the old one leaves toward
    // POSX + 500; going forward mirrors this.
    next->setX(POSX - _offset * dir);
    next->setVisible(true);
    // The completion callback captures old by value, so the icon stays alive until it is hidden.
    platform::TweenLite::to(old, 0.5, {.props = {{"x", POSX + dir * _offset}}, .onComplete = [old] { hide(old); }});
    platform::TweenLite::to(next, 0.5, {.props = {{"x", POSX}}});
}

void TavolexMenu::hide(const std::shared_ptr<platform::Sprite>& item) { item->setVisible(false); }
