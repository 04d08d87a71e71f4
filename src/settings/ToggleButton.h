#pragma once

#include "platform/events/MouseEvent.h"
#include "platform/text/TextField.h"
#include "utils/mobile/ui/MobileUIElement.h"

#include <memory>
#include <string>

class CheckBoxBox;
class CheckBoxChecked;

// A labelled check box; a tap anywhere on it flips the check mark.
class ToggleButton : public MobileUIElement {
public:
    explicit ToggleButton(const std::string& label);

    bool checked() const;
    void setChecked(bool value);
    void draw() override;

private:
    void toggle(platform::MouseEvent& e);

    std::shared_ptr<platform::TextField> _label;
    std::shared_ptr<CheckBoxBox> _check;
    std::shared_ptr<CheckBoxChecked> _checked;
};
