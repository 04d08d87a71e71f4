#pragma once

#include "menu/BasicBrasqItem.h"
#include "platform/events/FocusEvent.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"

#include <limits>
#include <memory>
#include <string>

// The live feed's text input with the counter of characters still free. The page sets the
// points the text and the counter are centred on; the input itself stays at (0, 0).
class LiveFeedInput final : public BasicBrasqItem {
public:
    static inline const std::string DEFAULT = "FASS MICH AN <3 !!!";
    static constexpr int MAX_CHARS = 111;

    LiveFeedInput();

    std::string text() const { return _text->text(); }
    // Sets the text and places and counts anew.
    void setText(const std::string& text);
    const std::shared_ptr<platform::TextField>& textfield() const { return _text; }
    // The counter, for the page's tests.
    const std::shared_ptr<platform::TextField>& counter() const { return _label; }
    void setTextWidth(double width) { _text->setWidth(width); }
    // The field's height on an iPhone; elsewhere the most the text may take before it scrolls.
    void setTextHeight(double height);

    double baseX() const { return _baseX; }
    void setBaseX(double v) { _baseX = v; }
    double baseY() const { return _baseY; }
    void setBaseY(double v) { _baseY = v; }
    double countX() const { return _countX; }
    void setCountX(double v) { _countX = v; }
    double countY() const { return _countY; }
    void setCountY(double v) { _countY = v; }

protected:
    void stageAdded(platform::Event& e) override;

private:
    void keyListen();
    void keyListenHandler(platform::Event&) { keyListen(); }
    void focusHandler(platform::FocusEvent& e);

    std::shared_ptr<platform::TextField> _text;
    std::shared_ptr<platform::TextField> _label;
    platform::TextFormat _tf;
    double _textHeight = std::numeric_limits<double>::infinity();
    double _baseX = std::numeric_limits<double>::quiet_NaN();
    double _baseY = std::numeric_limits<double>::quiet_NaN();
    double _countX = std::numeric_limits<double>::quiet_NaN();
    double _countY = std::numeric_limits<double>::quiet_NaN();
};
