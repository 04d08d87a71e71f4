/*
 * Declares InputLine, whose field, caption and background are shared children created once in the
 * constructor.
 */
#pragma once

#include "platform/events/Event.h"
#include "platform/text/TextField.h"
#include "utils/mobile/ui/MobileUIElement.h"

#include <memory>
#include <string>

class TextInputBackground;

// A captioned single-line text input; every edit is reported as a bubbling CHANGE event.
class InputLine : public MobileUIElement {
public:
    explicit InputLine(const std::string& caption);

    std::string text() const { return _input->text(); }
    void setText(const std::string& value) { _input->setText(value); }
    // Gives direct access to the field, for listeners or properties that the wrapper does not pass
    // on.
    const std::shared_ptr<platform::TextField>& input() const { return _input; }
    void draw() override;

private:
    void focusHandler(platform::Event& e);

    std::shared_ptr<TextInputBackground> _back;
    std::shared_ptr<platform::TextField> _input;
    std::shared_ptr<platform::TextField> _label;
};
