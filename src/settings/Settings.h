#pragma once

#include "menu/BasicBrasqItem.h"
#include "platform/events/MouseEvent.h"

#include <memory>

class InputLine;
class MenuPrev;
class ToggleButton;

// The settings page: the user name and whether photos are kept. Its values are applied and
// saved whenever it leaves the stage.
class Settings : public BasicBrasqItem {
public:
    Settings();
    void draw() override;

    const std::shared_ptr<MenuPrev>& saveButton() const { return _save; }
    const std::shared_ptr<ToggleButton>& saveImages() const { return _saveImages; }
    const std::shared_ptr<InputLine>& usernameLine() const { return _username; }

protected:
    void init(platform::Event& e) override;

private:
    void changeHandler(platform::Event& e);
    void saveHandler(platform::MouseEvent& e);
    void setData(platform::Event& e);
    // Places the controls for a stage of height `h`; returns the save button's bottom.
    double layout(double h);

    std::shared_ptr<MenuPrev> _save;
    std::shared_ptr<ToggleButton> _saveImages;
    std::shared_ptr<InputLine> _username;
};
