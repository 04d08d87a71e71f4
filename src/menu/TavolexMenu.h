#pragma once

#include "menu/BasicBrasqItem.h"
#include "platform/display/Sprite.h"
#include "platform/events/TouchEvent.h"

#include <memory>
#include <vector>

class MenuBackground;

// The menu page: one large icon at a time on a plate; a horizontal swipe pages through the
// icons in a circle. Taps on the shown icon bubble up to the shell as clicks.
class TavolexMenu : public BasicBrasqItem {
public:
    TavolexMenu();

    void addItem(std::shared_ptr<platform::Sprite> item, bool dependsOnServer);
    // The plate's unscaled width.
    double baseWidth() const;
    // The plate's unscaled height.
    double baseHeight() const;
    // Switches the server-dependent icons between active and inactive.
    void setServerConnected(bool value);

    const std::vector<std::shared_ptr<platform::Sprite>>& items() const { return _items; }
    unsigned act() const { return _act; }

protected:
    void init(platform::Event& e) override;
    void uninit(platform::Event& e) override;

private:
    static constexpr double POSX = 330;
    static constexpr double POSY = 210;

    void touchHandler(platform::TouchEvent& e);
    void clickHandler(bool previous);
    // Static: the leaving icon's tween may complete after the menu is gone.
    static void hide(const std::shared_ptr<platform::Sprite>& item);

    unsigned _act = 0;
    std::shared_ptr<MenuBackground> _back;
    std::vector<std::shared_ptr<platform::Sprite>> _items;
    std::vector<std::shared_ptr<platform::Sprite>> _serverDependency;
    double _offset = 500;
    double _touchStart = 0;
};
