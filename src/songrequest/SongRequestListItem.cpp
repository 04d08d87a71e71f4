/*
 * Draws one song row: a striped or transparent background, the label, a note icon and a red frame
 * that stays hidden until pressed. A press (mouse over) shows the frame and arms a one-second
 * timer. When the timer fires, the frame turns green and _selected is set, and only then does a
 * release (mouse up) dispatch REQUEST_SONG. Leaving the row and the destructor both cancel a
 * pending timer. SongRequester::SWIPED blocks both press and release while a page change runs.
 */
#include "songrequest/SongRequestListItem.h"

#include "assets/SongRequestIcon.h"
#include "data/events/TavolexEvent.h"
#include "platform/display/LineScaleMode.h"
#include "server/data/MusicItem.h"
#include "songrequest/SongRequester.h"

using platform::MouseEvent;

SongRequestListItem::SongRequestListItem(bool striped, double width)
    : _label(platform::make<platform::TextField>()),
      _icon(platform::make<SongRequestIcon>()),
      _selectionBorder(platform::make<platform::Shape>()) {
    // Even rows get the stripe's rectangle unpainted, so that the whole row takes the finger.
    graphics().beginFill(0xE6E6E6, striped ? 1 : 0);
    graphics().drawRect(0, 0, width - 70, LINE_HEIGHT);
    graphics().endFill();

    _label->setDefaultTextFormat(platform::TextFormat("Arial", 30, 0x736357));
    _label->setHeight(LINE_HEIGHT);
    _label->setWidth(width - 140);
    _label->setX(10);
    _label->setY(16);
    _label->setSelectable(false);
    _label->setBorder(false);
    _label->setBackground(false);
    _label->setWordWrap(false);
    _label->setMultiline(false);
    _label->setMouseEnabled(false);
    addChild(_label);

    // The icon sits right after the label's box, at 10 + (width - 140), and is centred vertically
    // in the row.
    _icon->setX(_label->x() + _label->width());
    _icon->setY((LINE_HEIGHT - _icon->height()) * 0.5);
    addChild(_icon);

    addEventListener(MouseEvent::MOUSE_OVER, this, &SongRequestListItem::selected);
    addEventListener(MouseEvent::MOUSE_OUT, this, &SongRequestListItem::selected);
    addEventListener(MouseEvent::MOUSE_UP, this, &SongRequestListItem::clickHandler);

    auto& g = _selectionBorder->graphics();
    g.lineStyle(4, 0x990000, 1, false, platform::LineScaleMode::NORMAL);
    g.drawRect(0, 0, width - 70, LINE_HEIGHT);
    addChild(_selectionBorder);
    _selectionBorder->setVisible(false);

    // Children take no mouse events, so every press and release targets the row itself, which is
    // how SongRequester finds the song.
    setMouseChildren(false);
}

SongRequestListItem::~SongRequestListItem() { cancelTimer(); }

void SongRequestListItem::setData(std::shared_ptr<MusicItem> song) {
    _data = std::move(song);
    if (_data) {
        _label->setText(_data->songname().value_or("") + " - " + _data->artist().value_or(""));
        _icon->setVisible(true);
    } else {
        _label->setText("");
        _icon->setVisible(false);
    }
    // A row given a new song starts with its frame hidden.
    _selectionBorder->setVisible(false);
}

void SongRequestListItem::selected(MouseEvent& e) {
    if (e.type() == MouseEvent::MOUSE_OUT) {
        // Leaving always ends the press, also during a page change: a row armed then must
        // not request its song on a later short tap.
        _selectionBorder->setVisible(false);
        cancelTimer();
        _selected = false;
        _selectionBorder->setColorTransform({});
        return;
    }
    // Rows without a song (icon hidden) and presses during a slide arm nothing.
    if (SongRequester::SWIPED || !_icon->visible()) return;
    // Raising the row to the top of its page keeps its 4-pixel frame from being drawn under the
    // neighbouring rows.
    if (auto* p = parent()) p->setChildIndex(self(), p->numChildren() - 1);
    _selectionBorder->setVisible(true);
    cancelTimer();
    // The timer holds only a weak token, so a row destroyed before the second passes is never
    // touched.
    std::weak_ptr<void> alive = lifeToken();
    _time = platform::setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            _time = 0;
            markColor();
        },
        1000);
    // The frame starts red on every press, even after an earlier press turned it green.
    _selectionBorder->setColorTransform({});
}

void SongRequestListItem::markColor() {
    platform::ColorTransform green;
    green.setColor(0x009900);
    _selectionBorder->setColorTransform(green);
    _selected = true;
}

void SongRequestListItem::clickHandler(MouseEvent&) {
    // A release before the second has passed, or on an empty row, requests nothing.
    if (SongRequester::SWIPED || !_data || !_selected) return;
    TavolexEvent e(TavolexEvent::REQUEST_SONG);
    dispatchEvent(e);
}

void SongRequestListItem::cancelTimer() {
    if (_time == 0) return;
    // Without a current event loop there is nothing to clear, but the id is dropped either way.
    if (auto* loop = platform::EventLoop::currentOrNull()) loop->clearTimeout(_time);
    _time = 0;
}
