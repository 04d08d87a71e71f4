#include "livefeed/LiveFeed.h"

#include "app/Main.h"
#include "assets/MenuPrev.h"
#include "assets/TwitterBubble.h"
#include "assets/TwitterSend.h"
#include "data/UserSettings.h"
#include "data/events/TavolexEvent.h"
#include "livefeed/LiveFeedInput.h"
#include "platform/device/Toast.h"
#include "platform/display/Stage.h"
#include "utils/twitter/Twitter.h"

#include <algorithm>

using platform::Event;

namespace {
// Room kept between the bubble (with its send button) and the back button, and to the stage's edge.
constexpr double kGap = 8;
constexpr double kMargin = 4;
// The bubble's place on the page.
constexpr double kBubbleX = 15, kBubbleY = 110;
}  // namespace

LiveFeed::LiveFeed()
    : _input(platform::make<LiveFeedInput>()),
      _twitterImage(platform::make<TwitterBubble>()),
      _exit(platform::make<MenuPrev>()) {
    _twitterImage->addEventListener(platform::MouseEvent::CLICK, this, &LiveFeed::sendTwitter);
    _twitterSend = std::dynamic_pointer_cast<TwitterSend>(_twitterImage->getChildByName("send"));
    _input->textfield()->addEventListener(platform::FocusEvent::MOUSE_FOCUS_CHANGE, this,
                                          &LiveFeed::keepFocusOnRefusedSend);
}

LiveFeed::~LiveFeed() = default;

void LiveFeed::init(Event& e) {
    BasicBrasqItem::init(e);
    platform::Stage* s = stage();
    double w = s->stageWidth(), h = s->stageHeight();

    _twitterImage->setScaleX(1);
    _twitterImage->setScaleY(1);
    _twitterImage->setWidth(w - 30);
    _twitterImage->setScaleY(_twitterImage->scaleX());
    _twitterImage->setX(kBubbleX);
    _twitterImage->setY(kBubbleY);
    _exit->setY(h - _exit->height() - 80);
    _exit->setX(10);

    // Where the stage is too short for both, the smaller of two corrections: the back button
    // moves down below a bubble that shrinks as needed, or the bubble shrinks beside it.
    double bubbleBottom = kBubbleY + _twitterImage->height();
    if (bubbleBottom + kGap > _exit->y()) {
        platform::Rectangle natural = _twitterImage->getBounds(_twitterImage.get());
        double scale = _twitterImage->scaleX();
        double lowest = h - _exit->height() - kMargin;
        double below = std::min(scale, (lowest - kGap - kBubbleY) / natural.height);
        double left = _exit->x() + _exit->width() + kGap, room = w - kBubbleX - left;
        double beside = std::min({scale, room / natural.width, (h - kMargin - kBubbleY) / natural.height});
        if (below >= beside) {
            if (below < scale) {
                _twitterImage->setScaleX(below);
                _twitterImage->setScaleY(below);
                _twitterImage->setX((w - natural.width * below) / 2 - natural.x * below);
            }
            _exit->setY(std::min(lowest, kBubbleY + natural.height * below + kGap));
        } else {
            _twitterImage->setScaleX(beside);
            _twitterImage->setScaleY(beside);
            _twitterImage->setX(left + (room - natural.width * beside) / 2 - natural.x * beside);
            _exit->setY(std::min(_exit->y(), lowest));
        }
    }
    // The send button reaches left of the bubble; on a wide stage it would leave the stage.
    double leftmost = _twitterImage->getBounds(_twitterImage.get()).x * _twitterImage->scaleX();
    if (_twitterImage->x() + leftmost < 0) _twitterImage->setX(-leftmost);
    // Down at the bottom the back button would cover the shell's lamp: it moves to its right.
    if (auto* shell = dynamic_cast<Main*>(parent())) {
        const platform::Rectangle lamp = shell->lampArea(), button = _exit->getBounds(s);
        if (!button.intersection(lamp).isEmpty()) _exit->setX(_exit->x() + lamp.right() + kGap - button.x);
    }
    _exit->addEventListener(platform::MouseEvent::CLICK, this, &LiveFeed::exitMenu);

    double sx = _twitterImage->scaleX(), sy = _twitterImage->scaleY();
    // The counter's white figures must stay inside the bubble's small pink badge: they shrink with it.
    _input->counter()->setScaleX(std::min(1.0, sx));
    _input->counter()->setScaleY(std::min(1.0, sy));
    auto marker = _twitterImage->getChildByName("MARKER");
    auto marker2 = _twitterImage->getChildByName("MARKER2");
    _input->setBaseX(_twitterImage->x() + marker->x() * sx);
    _input->setBaseY(_twitterImage->y() + marker->y() * sy);
    _input->setCountX(_twitterImage->x() + marker2->x() * sx);
    _input->setCountY(_twitterImage->y() + marker2->y() * sy);
    _input->setTextWidth(_twitterImage->width() - 60);
    _input->setTextHeight(_twitterImage->height() * 0.4);

    addChild(_twitterImage);
    addChild(_exit);
    addChild(_input);
    addChild(_exit);
}

void LiveFeed::sendTwitter(platform::MouseEvent& e) {
    if (_twitterSend && e.target() == _twitterSend.get()) {
        if (tooShort()) return;
        if (!Main::TWITTER || !Main::TWITTER->hasRelay()) {
            // Nothing could go out: the text stays for a later try.
            platform::Toast::show("Kein Relay eingerichtet: der Text wurde nicht gesendet.");
            return;
        }
        Main::TWITTER->send(Main::USER->username() + ":  " + _input->text());
        _input->setText("");
        TavolexEvent menu(TavolexEvent::SHOW_MENU);
        dispatchEvent(menu);
    } else if (platform::Stage* s = stage()) {
        s->setFocus(_input->textfield().get());
    }
}

bool LiveFeed::tooShort() const {
    return _input->textfield()->length() <= 5 || _input->text() == LiveFeedInput::DEFAULT;
}

void LiveFeed::keepFocusOnRefusedSend(platform::FocusEvent& e) {
    if (_twitterSend && e.relatedObject == _twitterSend.get() && tooShort()) e.preventDefault();
}

void LiveFeed::exitMenu(platform::MouseEvent&) {
    TavolexEvent menu(TavolexEvent::SHOW_MENU);
    dispatchEvent(menu);
}
