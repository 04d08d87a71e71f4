#include "soundboard/SoundBoard.h"

#include "app/Main.h"
#include "assets/MenuPrev.h"
#include "assets/SoundBoardItem.h"
#include "data/UserSettings.h"
#include "data/events/TavolexEvent.h"
#include "platform/display/Stage.h"
#include "platform/tween/TweenLite.h"
#include "server/TavoserveConstants.h"
#include "soundboard/SoundBoardPage.h"
#include "utils/p2p/P2PMessage.h"
#include "utils/p2p/events/P2PEvent.h"

#include <algorithm>
#include <cmath>

using platform::Event;
using platform::TouchEvent;

namespace {
// Where the screenfuls start: below the scenery's headline.
constexpr double LIST_TOP = 130;
// The least room kept between the controls and the stage's edges where the layout must move them.
constexpr double MARGIN = 10;
}  // namespace

SoundBoard::SoundBoard()
    : _pageA(platform::make<SoundBoardPage>()),
      _pageB(platform::make<SoundBoardPage>()),
      _list(platform::make<platform::Sprite>()),
      _exit(platform::make<MenuPrev>()) {
    addChild(_list);
    addChild(_exit);
    _exit->addEventListener(platform::MouseEvent::CLICK, this,
                            static_cast<void (SoundBoard::*)(platform::MouseEvent&)>(&SoundBoard::exitMenu));
}

void SoundBoard::start() {
    auto request = std::make_shared<P2PMessage>(Main::USER->peeruser(), TavoserveConstants::ECHO_SOUNDLIST_REQUEST,
                                                TavoserveConstants::USERNAME, std::string(), std::string());
    P2PEvent e(P2PEvent::REQUEST_PEER_TRANSMISSION, request);
    dispatchEvent(e);
}

void SoundBoard::receiveList(const std::shared_ptr<platform::XMLDocument>& list) {
    _sounds.clear();
    platform::XMLNodePtr root = list ? list->firstChild() : nullptr;
    // A document without nodes, or one that starts with text, holds no sounds.
    if (!root) return;
    const auto nodes = root->childNodes();
    _sounds.reserve(nodes.size());
    // Every node takes a place, text nodes too: those, and elements without `file`, are gaps.
    for (const auto& node : nodes) _sounds.push_back(node->attributes().get("file"));
}

void SoundBoard::init(Event& e) {
    _list->addChild(_pageA);
    _list->addChild(_pageB);
    _list->setScrollRect(platform::Rectangle{0, 0, _pageA->width(), _pageA->height()});
    BasicBrasqItem::init(e);
    _toShow = 0;
    setPage(*_pageA, 0);
    setPage(*_pageB, 1);
    _act = _pageA;
    _pageA->setX(0);
    _pageB->setX(_pageB->width());
    stage()->addEventListener(TouchEvent::TOUCH_BEGIN, this, &SoundBoard::touchHandler);
    stage()->addEventListener(TouchEvent::TOUCH_END, this, &SoundBoard::touchHandler);
    addEventListener(TavolexEvent::REQUEST_SOUND, this, &SoundBoard::sendSoundRequest);
}

void SoundBoard::uninit(Event& e) {
    BasicBrasqItem::uninit(e);
    if (platform::Stage* s = stage()) {
        s->removeEventListener(TouchEvent::TOUCH_BEGIN, this, &SoundBoard::touchHandler);
        s->removeEventListener(TouchEvent::TOUCH_END, this, &SoundBoard::touchHandler);
        s->removeEventListener(TouchEvent::TOUCH_MOVE, this, &SoundBoard::touchHandler);
    }
}

void SoundBoard::draw() {
    platform::Stage* s = stage();
    if (s) {
        _exit->setX(10);
        _exit->setY(s->stageHeight() - _exit->height() - 100);
        placeList(s->stageWidth(), s->stageHeight());
    }
    BasicBrasqItem::draw();
}

void SoundBoard::placeList(double W, double H) {
    // The screenfuls are built on their first showing; before that there is nothing to place.
    if (_pageA->items().empty()) return;
    const double pageWidth = _pageA->width(), pageHeight = _pageA->height();
    auto place = [&](double scale) {
        _list->setScaleX(scale);
        _list->setScaleY(scale);
        _list->setX((W - pageWidth * scale) * 0.5);
        _list->setY(LIST_TOP);
    };
    auto exitBox = [&] { return _exit->getBounds(this); };
    auto listBox = [&] { return _list->getBounds(this); };
    auto fits = [&] {
        const auto l = listBox();
        return l.x >= 0 && l.bottom() <= H && l.intersection(exitBox()).isEmpty();
    };

    place(1);
    if (fits()) return;
    // Beside the back button, where the stage is wide enough for the screenfuls at the
    // height it has below the headline.
    const double besideScale = std::min({1.0, (H - LIST_TOP - MARGIN) / pageHeight, (W - 2 * MARGIN) / pageWidth});
    place(besideScale);
    const auto exit = exitBox();
    if (listBox().x >= exit.x + exit.width + MARGIN) {
        _exit->setY(std::clamp(_exit->y(), 0.0, H - exit.height));
        return;
    }
    // Otherwise above it: the button goes down towards the bottom edge as far as needed, and
    // the screenfuls shrink to the room left between the headline and the button.
    const double below = LIST_TOP + pageHeight + MARGIN;
    _exit->setY(std::min(H - exit.height - MARGIN, std::max(_exit->y(), below)));
    const double room = exitBox().y - MARGIN - LIST_TOP;
    place(std::min({1.0, room / pageHeight, (W - 2 * MARGIN) / pageWidth}));
}

void SoundBoard::setPage(SoundBoardPage& page, unsigned index) {
    const std::size_t start = std::size_t(index) * SoundBoardPage::NUM_ITEMS;
    if (start >= _sounds.size()) {
        page.setData({});
        return;
    }
    const std::size_t end = std::min(_sounds.size(), start + SoundBoardPage::NUM_ITEMS);
    page.setData({_sounds.begin() + long(start), _sounds.begin() + long(end)});
}

void SoundBoard::changePage(bool next) {
    // Signed, so that an empty list never pages.
    const long pages = long((_sounds.size() + SoundBoardPage::NUM_ITEMS - 1) / SoundBoardPage::NUM_ITEMS);
    if (next ? long(_toShow) >= pages - 1 : _toShow == 0) return;
    const double dir = next ? 1 : -1;
    _toShow = next ? _toShow + 1 : _toShow - 1;
    const platform::Ease linear = platform::None::easeNone;
    platform::TweenLite::to(_act, 0.5, {.props = {{"x", -dir * _act->width()}}, .ease = linear});
    _act = _act == _pageA ? _pageB : _pageA;
    setPage(*_act, _toShow);
    _act->setX(dir * _act->width());
    _act->setVisible(true);
    std::weak_ptr<void> alive = lifeToken();
    platform::TweenLite::to(_act, 0.5, {.props = {{"x", 0}}, .ease = linear, .onComplete = [this, alive] {
                                            if (!alive.expired()) swipeFinished();
                                        }});
}

void SoundBoard::touchHandler(TouchEvent& e) {
    platform::Stage* s = stage();
    if (!s) return;
    if (e.type() == TouchEvent::TOUCH_BEGIN) {
        _touchStart = e.stageX;
        s->addEventListener(TouchEvent::TOUCH_MOVE, this, &SoundBoard::touchHandler);
    } else if (e.type() == TouchEvent::TOUCH_MOVE) {
        const double d = _touchStart - e.stageX;
        // The threshold is a share of the stage's height, though the swipe is horizontal.
        if (std::abs(d) > s->stageHeight() * 0.4) {
            s->removeEventListener(TouchEvent::TOUCH_MOVE, this, &SoundBoard::touchHandler);
            changePage(d > 0);
        }
    }
}

void SoundBoard::sendSoundRequest(Event& e) {
    auto request = std::make_shared<P2PMessage>(Main::USER->peeruser(), TavoserveConstants::ECHO_SOUND_REQUEST,
                                                TavoserveConstants::USERNAME, std::string(), std::string());
    if (auto* button = dynamic_cast<SoundBoardIcon*>(e.target())) request->setData(button->data());
    P2PEvent send(P2PEvent::REQUEST_PEER_TRANSMISSION, request);
    dispatchEvent(send);
    exitMenu();
    e.stopPropagation();
}

void SoundBoard::exitMenu(platform::MouseEvent&) { exitMenu(); }

void SoundBoard::exitMenu() {
    TavolexEvent e(TavolexEvent::SHOW_MENU);
    dispatchEvent(e);
}
