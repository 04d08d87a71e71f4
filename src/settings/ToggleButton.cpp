/*
 * Builds a labelled check box from a text field and two box graphics, where the checked state is
 * simply whether the check-mark graphic is visible. A click anywhere on the element flips that
 * visibility. Each draw pins the box 15 pixels from the stage's right edge and shrinks the label's
 * font until its text fits left of the box.
 */
#include "settings/ToggleButton.h"

#include "assets/CheckBoxBox.h"
#include "assets/CheckBoxChecked.h"
#include "platform/display/Stage.h"

#include <cmath>

using platform::make;

namespace {
constexpr double kLabelSize = 30;
// The label's gutter, and the least room between its text and the box.
constexpr double kGutter = 2, kGap = 8;
}  // namespace

ToggleButton::ToggleButton(const std::string& label)
    : _label(make<platform::TextField>()), _check(make<CheckBoxBox>()), _checked(make<CheckBoxChecked>()) {
    _label->setDefaultTextFormat(platform::TextFormat("TypeWriter", kLabelSize, 0x000000));
    _label->setHeight(45);
    _label->setX(10);
    _label->setY(13);
    _label->setBorder(false);
    _label->setBackground(false);
    _label->setWordWrap(false);
    _label->setMultiline(false);
    _label->setEmbedFonts(true);
    _label->setText(label);
    addChild(_label);
    addChild(_check);
    addChild(_checked);
    addEventListener(platform::MouseEvent::CLICK, this, &ToggleButton::toggle);
}

// The check mark's visibility is the only record of the state, so checked, setChecked and toggle
// cannot disagree.
bool ToggleButton::checked() const { return _checked->visible(); }

void ToggleButton::setChecked(bool value) { _checked->setVisible(value); }

void ToggleButton::toggle(platform::MouseEvent&) { setChecked(!checked()); }

void ToggleButton::draw() {
    MobileUIElement::draw();
    const double x = stage()->stageWidth() - _check->width() - 15;
    _check->setX(x);
    _checked->setX(x);
    _label->setWidth(x);
    // On a narrow stage the label would run under the box: its text gets smaller until it fits.
    platform::TextFormat format = _label->defaultTextFormat();
    // Reset to full size first, so the measurement below never starts from the size an earlier
    // draw shrank it to.
    format.size = kLabelSize;
    _label->setTextFormat(format);
    const double room = x - _label->x() - kGutter - kGap;
    if (_label->textWidth() > room && room > 0) {
        // Example: with the box at x = 300, room is 300 - 10 - 2 - 8 = 280, so a text 350 wide at
        // size 30 gets size floor(30 * 280 / 350) = 24.
        format.size = std::floor(kLabelSize * room / _label->textWidth());
        _label->setTextFormat(format);
    }
}
