#pragma once

#include "platform/display/MovieClip.h"

#include <memory>
#include <string>

class BrasqIconInactive;

// Base of the menu icons: the drawing is centred on the icon's origin, and an inactive icon
// is dimmed and covered by an overlay.
class BrasqIcon : public platform::MovieClip {
public:
    static constexpr double ICON_WIDTH = 274;

    virtual bool active() const;
    virtual void setActive(bool value);

protected:
    // `symbol` names the drawing the icon brings as its child 0.
    explicit BrasqIcon(const std::string& symbol);

private:
    std::shared_ptr<BrasqIconInactive> _icon;
    std::shared_ptr<platform::DisplayObject> _gfx;
};
