/*
 * Runs the live feed's input field and its counter of free characters. The constructor sets the
 * formats and hooks key and change events. stageAdded makes the field editable and shows the
 * placeholder. After each edit, keyListen caps the height, centres text and counter on the points
 * the page set, and recounts. Focusing the field clears the placeholder, but only while it is
 * still shown.
 */
#include "livefeed/LiveFeedInput.h"

#include "app/Main.h"
#include "platform/display/Stage.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/text/TextFieldAutoSize.h"
#include "platform/text/TextFieldType.h"
#include "platform/text/TextFormatAlign.h"

#include <algorithm>

using platform::Event;
using platform::TextFieldAutoSize;

LiveFeedInput::LiveFeedInput() : _text(platform::make<platform::TextField>()), _label(platform::make<platform::TextField>()) {
    _tf = platform::TextFormat("TypeWriter", 33, 0x000000);
    _tf.align = platform::TextFormatAlign::CENTER;
    platform::TextFormat counter("TypeWriter", 25, 0xFFFFFF, true);
    counter.align = platform::TextFormatAlign::CENTER;
    _label->setDefaultTextFormat(counter);
    _label->setEmbedFonts(true);
    _label->setSelectable(false);
    _label->setWordWrap(false);
    _label->setMultiline(false);
    _label->setAutoSize(TextFieldAutoSize::CENTER);
    _label->setHeight(30);
    _text->addEventListener(platform::KeyboardEvent::KEY_UP, this, &LiveFeedInput::keyListenHandler);
    // With both events hooked, the counter and the centring follow each edit, whichever of the two
    // the field sends.
    _text->addEventListener(Event::CHANGE, this, &LiveFeedInput::keyListenHandler);
}

void LiveFeedInput::setText(const std::string& text) {
    _text->setText(text);
    // keyListen must follow so that the counter and the centring match the new length.
    keyListen();
}

void LiveFeedInput::setTextHeight(double height) {
    _textHeight = height;
    _text->setHeight(height);
}

void LiveFeedInput::stageAdded(Event& e) {
    BasicBrasqItem::stageAdded(e);
    addChild(_label);
    _text->setType(platform::TextFieldType::INPUT);
    _text->setMaxChars(MAX_CHARS);
    _text->setWordWrap(true);
    _text->setMultiline(true);
    _text->setDefaultTextFormat(_tf);
    // On an iPhone the field keeps the fixed height setTextHeight gave it; elsewhere it grows with
    // the text until keyListen caps it.
    _text->setAutoSize(Main::ISIPHONE ? TextFieldAutoSize::NONE : TextFieldAutoSize::CENTER);
    _text->setNeedsSoftKeyboard(true);
    _text->setText(DEFAULT);
    _text->addEventListener(platform::FocusEvent::FOCUS_IN, this, &LiveFeedInput::focusHandler);
    addChild(_text);
    keyListen();
}

void LiveFeedInput::keyListen() {
    if (!Main::ISIPHONE) {
        // A text taller than its room in the bubble keeps that height and scrolls to the caret.
        _text->setAutoSize(TextFieldAutoSize::CENTER);
        // While setTextHeight has not been called, _textHeight is infinite and no cap applies.
        if (_text->height() > _textHeight) {
            _text->setAutoSize(TextFieldAutoSize::NONE);
            _text->setHeight(_textHeight);
        }
    }
    _text->setX(_baseX - _text->width() * 0.5);
    // Centres on the text actually shown, not on a taller field: text 40 high in a field 100 high
    // at baseY 200 puts the field's top at 180.
    _text->setY(_baseY - std::min(_text->textHeight(), _text->height()) * 0.5);
    // Free characters: with MAX_CHARS 111 and 11 typed, the counter shows 100.
    _label->setText(std::to_string(_text->maxChars() - _text->length()));
    _label->setX(_countX - _label->width() * 0.5);
    // The point falls 40% down the label rather than at its middle.
    _label->setY(_countY - _label->height() * 0.4);
}

void LiveFeedInput::focusHandler(platform::FocusEvent&) {
    // Only the placeholder is cleared, so text the user typed survives refocusing.
    if (_text->text() != DEFAULT) return;
    _text->setText("");
    _text->setTextFormat(_tf);
    keyListen();
}
