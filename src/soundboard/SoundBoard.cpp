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
// The room kept around the screenfuls where they must shrink to stay clear of the button and the edges.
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
    // The back button keeps its place, which leaves the server lamp in view; on a stage too
    // short for it, it stays at the top edge.
    _exit->setY(std::max(0.0, _exit->y()));
    const auto exit = _exit->getBounds(this);
    const double pageWidth = _pageA->width(), pageHeight = _pageA->height();
    auto place = [&](double scale, double x) {
        _list->setScaleX(scale);
        _list->setScaleY(scale);
        _list->setX(x);
        _list->setY(LIST_TOP);
    };

    place(1, (W - pageWidth) * 0.5);
    const auto l = _list->getBounds(this);
    if (l.x >= 0 && l.bottom() <= H && l.intersection(exit).isEmpty()) return;

    // Otherwise the screenfuls shrink: into the room above the button, or beside it, whichever
    // leaves them larger.
    const double above = std::min({1.0, (exit.y - MARGIN - LIST_TOP) / pageHeight, (W - 2 * MARGIN) / pageWidth});
    const double besideLeft = exit.right() + MARGIN;
    const double beside =
        std::min({1.0, (H - LIST_TOP - MARGIN) / pageHeight, (W - besideLeft - MARGIN) / pageWidth});
    if (above >= beside)
        place(above, (W - pageWidth * above) * 0.5);
    else
        place(beside, std::max((W - pageWidth * beside) * 0.5, besideLeft));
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
    // Nothing marks a running slide: the buttons stay pressable while it runs.
    platform::TweenLite::to(_act, 0.5, {.props = {{"x", 0}}, .ease = linear});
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
