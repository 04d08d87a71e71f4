#pragma once

#include "platform/display/MovieClip.h"

// Base of every self-drawing element: it lays itself out in draw() from the stage size and
// is registered with the layout manager while it is on the stage.
class MobileUIElement : public platform::MovieClip {
public:
    MobileUIElement();
    ~MobileUIElement() override;

    virtual void draw() {}

protected:
    // Run when the element reaches the stage; overrides call the base first.
    virtual void init(platform::Event& e);
    // Run when the element leaves the stage; overrides call the base first.
    virtual void uninit(platform::Event& e);

private:
    // Registered listeners are these non-virtual trampolines, so that the most derived
    // override runs while the registration keeps one identity.
    void initHandler(platform::Event& e) { init(e); }
    void uninitHandler(platform::Event& e) { uninit(e); }
    bool registered_ = false;
};
