#pragma once

#include "utils/mobile/ui/MobileUIElement.h"

// Base of every page: each time it reaches the stage it is drawn and fades in over 1 s.
class BasicBrasqItem : public MobileUIElement {
public:
    BasicBrasqItem();

protected:
    virtual void stageAdded(platform::Event& e);

private:
    void stageAddedHandler(platform::Event& e) { stageAdded(e); }
};
