#include "settings/ToggleButton.h"

#include "assets/CheckBoxBox.h"
#include "assets/CheckBoxChecked.h"
#include "platform/display/Stage.h"

using platform::make;

ToggleButton::ToggleButton(const std::string& label)
    : _label(make<platform::TextField>()), _check(make<CheckBoxBox>()), _checked(make<CheckBoxChecked>()) {
    _label->setDefaultTextFormat(platform::TextFormat("TypeWriter", 30, 0x000000));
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

bool ToggleButton::checked() const { return _checked->visible(); }

void ToggleButton::setChecked(bool value) { _checked->setVisible(value); }

void ToggleButton::toggle(platform::MouseEvent&) { setChecked(!checked()); }

void ToggleButton::draw() {
    MobileUIElement::draw();
    const double x = stage()->stageWidth() - _check->width() - 15;
    _check->setX(x);
    _checked->setX(x);
    _label->setWidth(x);
}
