/*
 * Builds a caption above a single-line input field laid over a background. The whole text is
 * selected whenever the field gains focus. Each edit is passed on as a bubbling CHANGE sent from
 * the InputLine itself, so handlers on its ancestors receive it.
 */
#include "settings/InputLine.h"

#include "assets/TextInputBackground.h"
#include "platform/display/Stage.h"
#include "platform/events/FocusEvent.h"
#include "platform/text/TextFieldType.h"

using platform::make;
using platform::TextField;

namespace {
// Border and background are turned off so that the TextInputBackground behind the field shows
// through. Both fields get the same height of 45.
void setUp(TextField& field, const platform::TextFormat& format, double x, double y, bool embedded) {
    field.setDefaultTextFormat(format);
    field.setHeight(45);
    field.setX(x);
    field.setY(y);
    field.setType(platform::TextFieldType::INPUT);
    field.setBorder(false);
    field.setBackground(false);
    field.setWordWrap(false);
    field.setMultiline(false);
    field.setEmbedFonts(embedded);
}
}  // namespace

InputLine::InputLine(const std::string& caption)
    : _back(make<TextInputBackground>()), _input(make<TextField>()), _label(make<TextField>()) {
    addChild(_back);
    setUp(*_label, platform::TextFormat("TypeWriter", 30, 0x000000), 10, -33, true);
    _label->setText(caption);
    addChild(_label);
    setUp(*_input, platform::TextFormat("_sans", 40, 0x000000), 15, 13, false);
    addChild(_input);
    _input->addEventListener(platform::FocusEvent::FOCUS_IN, this, &InputLine::focusHandler);
    _input->addEventListener(platform::Event::CHANGE, this, &InputLine::focusHandler);
}

void InputLine::focusHandler(platform::Event& e) {
    if (e.type() == platform::FocusEvent::FOCUS_IN) {
        _input->setSelection(0, _input->length());
    } else if (e.type() == platform::Event::CHANGE) {
        // bubbles is set so that Settings, which listens on itself, receives the event from this
        // child.
        platform::Event change(platform::Event::CHANGE, true, false);
        dispatchEvent(change);
    }
}

void InputLine::draw() {
    MobileUIElement::draw();
    // Needs the element to be on a stage. With a stage 480 wide, the background becomes 470 and
    // the field 430.
    _back->setWidth(stage()->stageWidth() - 10);
    _input->setWidth(_back->width() - 40);
}
