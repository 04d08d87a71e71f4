/*
 * Builds one sound button from a catalogue symbol, with a word-wrapped centred label under the
 * face and a red frame the size of the face. A press shows the frame and arms a one-second timer
 * that turns the frame green and sets _selected. A release after that dispatches REQUEST_SOUND.
 * Leaving the button and the destructor both cancel the timer.
 */
#include "soundboard/SoundBoardIcon.h"

#include "assets/SymbolCatalogue.h"
#include "data/events/TavolexEvent.h"
#include "platform/display/LineScaleMode.h"
#include "platform/text/TextFieldAutoSize.h"
#include "platform/text/TextFormatAlign.h"

#include <algorithm>

using platform::MouseEvent;

SoundBoardIcon::SoundBoardIcon(const std::string& symbol)
    : _tf(platform::make<platform::TextField>()), _selectionBorder(platform::make<platform::Shape>()) {
    SymbolCatalogue::build(*this, symbol);
    // The face alone, before the label and the frame join it.
    const double faceWidth = width(), faceHeight = height();

    _tf->setWordWrap(true);
    _tf->setMultiline(true);
    _tf->setEmbedFonts(true);
    _tf->setMouseEnabled(false);
    _tf->setSelectable(false);
    platform::TextFormat format("TypeWriter", 35, 0x422E26);
    format.align = platform::TextFormatAlign::CENTER;
    _tf->setDefaultTextFormat(format);
    _tf->setWidth(260);
    _tf->setY(130);
    // With CENTER auto-size, the field's height follows the wrapped text, and setData uses that
    // height to centre the label.
    _tf->setAutoSize(platform::TextFieldAutoSize::CENTER);
    addChild(_tf);

    addEventListener(MouseEvent::MOUSE_OVER, this, &SoundBoardIcon::selected);
    addEventListener(MouseEvent::MOUSE_OUT, this, &SoundBoardIcon::selected);
    addEventListener(MouseEvent::MOUSE_UP, this, &SoundBoardIcon::clickHandler);

    _selectionBorder->graphics().lineStyle(4, 0x990000, 1, false, platform::LineScaleMode::NORMAL);
    _selectionBorder->graphics().drawRect(0, 0, faceWidth, faceHeight);
    addChild(_selectionBorder);

    setMouseChildren(false);
    _selectionBorder->setVisible(false);
}

SoundBoardIcon::~SoundBoardIcon() { cancelTimer(); }

void SoundBoardIcon::setData(const std::string& file) {
    _data = file;
    // The label is the file name up to its first dot, with underscores as spaces: "big_drum.mp3"
    // shows "big drum", and a name without a dot is kept whole.
    std::string name = file.substr(0, file.find('.'));
    std::replace(name.begin(), name.end(), '_', ' ');
    _tf->setText(name);
    // Centres the label's height on y = 135, so a label 40 high lands at 115.
    _tf->setY(135 - _tf->height() * 0.5);
}

void SoundBoardIcon::selected(MouseEvent& e) {
    if (e.type() == MouseEvent::MOUSE_OVER) {
        // Raising the button to the top keeps its frame from being drawn under its neighbours.
        if (auto* p = parent()) p->setChildIndex(self(), p->numChildren() - 1);
        _selectionBorder->setVisible(true);
        cancelTimer();
        // The timer holds only a weak token, so a button destroyed before the second passes is
        // never touched.
        std::weak_ptr<void> alive = lifeToken();
        _time = platform::setTimeout(
            [this, alive] {
                if (alive.expired()) return;
                _time = 0;
                markColor();
            },
            1000);
    } else {
        _selectionBorder->setVisible(false);
        cancelTimer();
        _selected = false;
    }
    // Both branches reset the frame to red, undoing a green mark.
    _selectionBorder->setColorTransform({});
}

void SoundBoardIcon::markColor() {
    platform::ColorTransform green;
    green.setColor(0x009900);
    _selectionBorder->setColorTransform(green);
    _selected = true;
}

void SoundBoardIcon::clickHandler(MouseEvent&) {
    // The frame must still be showing too, so a release after the pointer has left does nothing.
    if (!_selected || !_selectionBorder->visible()) return;
    TavolexEvent e(TavolexEvent::REQUEST_SOUND);
    dispatchEvent(e);
}

void SoundBoardIcon::cancelTimer() {
    if (_time == 0) return;
    // Without a current event loop there is nothing to clear, but the id is dropped either way.
    if (auto* loop = platform::EventLoop::currentOrNull()) loop->clearTimeout(_time);
    _time = 0;
}
