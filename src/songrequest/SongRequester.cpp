/*
 * Runs the song-request screen. start sends a list request as a peer transmission, and receiveList
 * turns the reply into MusicItems. init shows them on two SongRequestPage columns inside a clipped
 * sprite. A vertical swipe on the stage slides the shown page out and slides the other one in,
 * refilled with the neighbouring slice, while SWIPED blocks the rows. A row's REQUEST_SONG
 * arriving at this screen becomes a song-request message carrying the song's file string, and the
 * screen then returns to the menu. draw lays out the plate, the rows and the back button for the
 * stage's size.
 */
#include "songrequest/SongRequester.h"

#include "app/Main.h"
#include "assets/MenuPrev.h"
#include "assets/SongRequestBackground.h"
#include "data/UserSettings.h"
#include "data/events/TavolexEvent.h"
#include "platform/display/Stage.h"
#include "platform/tween/TweenLite.h"
#include "server/TavoserveConstants.h"
#include "server/data/MusicItem.h"
#include "songrequest/SongRequestListItem.h"
#include "songrequest/SongRequestPage.h"
#include "utils/p2p/P2PMessage.h"
#include "utils/p2p/events/P2PEvent.h"

#include <algorithm>
#include <cmath>

using platform::Event;
using platform::TouchEvent;

namespace {
// The height of one full page of rows at scale 1: 8 × 71 = 568.
constexpr double ROWS_HEIGHT = SongRequestPage::NUM_ITEMS * SongRequestListItem::LINE_HEIGHT;
}  // namespace

SongRequester::SongRequester()
    : _back(platform::make<SongRequestBackground>()),
      _list(platform::make<platform::Sprite>()),
      _exit(platform::make<MenuPrev>()) {
    addChild(_back);
    addChild(_list);
    addChild(_exit);
    _exit->addEventListener(platform::MouseEvent::CLICK, this,
                            static_cast<void (SongRequester::*)(platform::MouseEvent&)>(&SongRequester::exitMenu));
    // Listening on the screen itself catches the REQUEST_SONG that any row beneath it dispatches.
    addEventListener(TavolexEvent::REQUEST_SONG, this, &SongRequester::sendSongRequest);
}

void SongRequester::start() {
    auto request = std::make_shared<P2PMessage>(Main::USER->peeruser(), TavoserveConstants::ECHO_SONGLIST_REQUEST,
                                                TavoserveConstants::USERNAME, std::string(), std::string());
    P2PEvent e(P2PEvent::REQUEST_PEER_TRANSMISSION, request);
    dispatchEvent(e);
}

void SongRequester::receiveList(const std::shared_ptr<platform::XMLDocument>& list) {
    // The old list is dropped first, so a reply without usable nodes leaves no stale songs.
    _songs.clear();
    platform::XMLNodePtr root = list ? list->firstChild() : nullptr;
    if (!root) return;
    const auto nodes = root->childNodes();
    _songs.reserve(nodes.size());
    for (const auto& node : nodes) {
        auto song = std::make_shared<MusicItem>(false);
        song->fromXML(*node);
        _songs.push_back(std::move(song));
    }
}

void SongRequester::init(Event& e) {
    // The pages are built only on the first showing; later showings reuse and refill them.
    if (!_pageA) {
        // Built for the plate's unscaled width, which the rows then scale with.
        _pageA = platform::make<SongRequestPage>(_back->width() + 30);
        _pageB = platform::make<SongRequestPage>(_back->width() + 30);
        _list->addChild(_pageA);
        _list->addChild(_pageB);
    }
    // Every showing restarts at page 0, with page B holding page 1 ready but hidden.
    _toShow = 0;
    setPage(*_pageA, 0);
    setPage(*_pageB, 1);
    _act = _pageA;
    _act->setY(0);
    _pageB->setVisible(false);
    BasicBrasqItem::init(e);
    // TOUCH_MOVE is added only when a touch begins, and uninit removes all three listeners.
    stage()->addEventListener(TouchEvent::TOUCH_BEGIN, this, &SongRequester::touchHandler);
    stage()->addEventListener(TouchEvent::TOUCH_END, this, &SongRequester::touchHandler);
}

void SongRequester::uninit(Event& e) {
    BasicBrasqItem::uninit(e);
    if (platform::Stage* s = stage()) {
        s->removeEventListener(TouchEvent::TOUCH_BEGIN, this, &SongRequester::touchHandler);
        s->removeEventListener(TouchEvent::TOUCH_END, this, &SongRequester::touchHandler);
        s->removeEventListener(TouchEvent::TOUCH_MOVE, this, &SongRequester::touchHandler);
    }
}

void SongRequester::draw() {
    BasicBrasqItem::draw();
    platform::Stage* s = stage();
    if (!s) return;
    const double W = s->stageWidth(), H = s->stageHeight();
    // The plate's unscaled size is recovered from its scaled size, so repeated draws do not
    // compound the scale.
    const double plateWidth = _back->width() / _back->scaleX();
    const double plateHeight = _back->height() / _back->scaleY();
    const double exitWidth = _exit->width(), exitHeight = _exit->height();

    // The phone's layout: the plate as wide as the stage allows, a little above the middle,
    // the back button beneath it.
    double scale = (W - 30) / plateWidth;
    double x = 15;
    double y = (H - plateHeight * scale) * 0.5 - 30;
    double exitX = 10;
    double exitY = y + plateHeight * scale + 10;
    const double stack = plateHeight * scale + 10 + exitHeight;
    // Example: a 480×800 stage, a 450×600 plate and a 60-high button give scale 1, y = 100 - 30 =
    // 70 and stack 670 ≤ 800. The clamp keeps y at 70, and the button goes at y 680.
    if (stack <= H) {
        // Where the formula pushes the plate or the button past an edge, shift them in.
        y = std::clamp(y, 0.0, H - stack);
        exitY = y + plateHeight * scale + 10;
    } else {
        // A stage too short for the plate above the button: the button goes to the bottom
        // left, the plate beside it, as large as the rest of the stage allows.
        scale = std::min({scale, (W - exitWidth - 35) / plateWidth, (H - 20) / plateHeight});
        // The plate starts to the right of the button and its gap, or centred where centring
        // already clears the button.
        x = std::max(exitWidth + 20, (W - plateWidth * scale) * 0.5);
        y = (H - plateHeight * scale) * 0.5;
        exitY = H - exitHeight - 10;
    }

    _back->setWidth(plateWidth * scale);
    // The height takes the width's factor, keeping the plate's proportions.
    _back->setScaleY(_back->scaleX());
    _back->setX(x);
    _back->setY(y);

    const double backWidth = _back->width(), backHeight = _back->height();
    _list->setX(_back->x() + 15);
    _list->setY(_back->y() + 23);
    // The rows scale with the plate; where eight of them are taller than the plate's window,
    // the window reaches further down the plate, and only past its edge do the rows shrink.
    double rowScale = _back->scaleX();
    double clipHeight = backHeight - 60;
    if (ROWS_HEIGHT * rowScale > clipHeight) {
        // Example: a plate 480 high at scale 0.8 has a window of 420, but the rows need 568 × 0.8
        // = 454.4. The window grows to min(454.4, 457) = 454.4, so the rows keep scale 0.8.
        clipHeight = std::min(ROWS_HEIGHT * rowScale, backHeight - 23);
        rowScale = std::min(rowScale, clipHeight / ROWS_HEIGHT);
    }
    // The scroll rect clips both pages to the window, which hides a page parked above or below it
    // during a slide.
    _list->setScrollRect(platform::Rectangle{0, 0, backWidth - 20, clipHeight});
    if (_pageB) _pageB->setScale(rowScale);
    if (_pageA) _pageA->setScale(rowScale);

    _exit->setX(exitX);
    _exit->setY(exitY);
    // Where the button would cover the shell's lamp it moves right of it, or, where the plate
    // is there, above it.
    if (auto* shell = dynamic_cast<Main*>(parent())) {
        constexpr double gap = 5;
        const platform::Rectangle lamp = shell->lampArea(), button = _exit->getBounds(s);
        if (!button.intersection(lamp).isEmpty()) {
            // Moves the button so its left edge lands gap pixels right of the lamp, measured in
            // stage coordinates.
            _exit->setX(exitX + lamp.right() + gap - button.x);
            if (!_exit->getBounds(s).intersection(_back->getBounds(s)).isEmpty()) {
                _exit->setX(exitX);
                // Raises the button so its bottom sits gap pixels above the lamp's top, but never
                // above the stage's top.
                _exit->setY(std::max(0.0, exitY - (button.bottom() - lamp.y + gap)));
            }
        }
    }
}

void SongRequester::touchHandler(TouchEvent& e) {
    platform::Stage* s = stage();
    if (!s) return;
    if (e.type() == TouchEvent::TOUCH_BEGIN) {
        _touchStart = e.stageY;
        // The move listener is removed once a swipe crosses the threshold, so one swipe changes at
        // most one page.
        s->addEventListener(TouchEvent::TOUCH_MOVE, this, &SongRequester::touchHandler);
    } else if (e.type() == TouchEvent::TOUCH_MOVE) {
        const double d = _touchStart - e.stageY;
        // Example: on an 800-high stage a move of more than 320 pixels counts as a swipe, and an
        // upward one (d > 0) shows the next page.
        if (std::abs(d) > s->stageHeight() * 0.4) {
            s->removeEventListener(TouchEvent::TOUCH_MOVE, this, &SongRequester::touchHandler);
            changePage(d > 0);
        }
    }
}

unsigned SongRequester::lastPage() const {
    // Signed, so that an empty list has page 0 only.
    const long pages = long((_songs.size() + SongRequestPage::NUM_ITEMS - 1) / SongRequestPage::NUM_ITEMS);
    return unsigned(std::max(0L, pages - 1));
}

void SongRequester::changePage(bool next) {
    if (!_act) return;
    // At either end of the list a swipe does nothing.
    if (next ? _toShow >= lastPage() : _toShow == 0) return;
    const double dir = next ? 1 : -1;
    _toShow = next ? _toShow + 1 : _toShow - 1;
    const platform::Ease ease = platform::Back::easeOut;
    // The shown page slides out by its own height, opposite to where the incoming page is parked.
    platform::TweenLite::to(_act, 0.5, {.props = {{"y", -dir * _act->height()}}, .ease = ease});
    _act = _act == _pageA ? _pageB : _pageA;
    setPage(*_act, _toShow);
    // The swapped-in page is refilled and parked one page-height away on the swipe's side before
    // it slides to 0.
    _act->setY(dir * _act->height());
    _act->setVisible(true);
    // Set before the tween starts, and cleared by swipeFinished when the incoming page arrives.
    SWIPED = true;
    platform::TweenLite::to(_act, 0.5, {.props = {{"y", 0}}, .ease = ease, .onComplete = &SongRequester::swipeFinished});
}

void SongRequester::setPage(SongRequestPage& page, unsigned index) {
    // Example: page 2 covers songs 16 to 23, and a page past the list's end gets an empty slice,
    // so all its rows are emptied.
    const std::size_t start = std::size_t(index) * SongRequestPage::NUM_ITEMS;
    if (start >= _songs.size()) {
        page.setData({});
        return;
    }
    const std::size_t end = std::min(_songs.size(), start + SongRequestPage::NUM_ITEMS);
    page.setData({_songs.begin() + long(start), _songs.begin() + long(end)});
}

void SongRequester::swipeFinished() { SWIPED = false; }

void SongRequester::sendSongRequest(Event& e) {
    auto request = std::make_shared<P2PMessage>(Main::USER->peeruser(), TavoserveConstants::ECHO_SONG_REQUEST,
                                                TavoserveConstants::USERNAME, std::string(), std::string());
    // The row is the event's target; any other target, or an empty row, sends the request without
    // data.
    auto* row = dynamic_cast<SongRequestListItem*>(e.target());
    const auto song = row ? row->data() : nullptr;
    request->setData(song ? song->fileString() : std::nullopt);
    P2PEvent send(P2PEvent::REQUEST_PEER_TRANSMISSION, request);
    dispatchEvent(send);
    exitMenu();
    // Stops the handled REQUEST_SONG from travelling further.
    e.stopPropagation();
}

void SongRequester::exitMenu(platform::MouseEvent&) { exitMenu(); }

void SongRequester::exitMenu() {
    TavolexEvent e(TavolexEvent::SHOW_MENU);
    dispatchEvent(e);
}
