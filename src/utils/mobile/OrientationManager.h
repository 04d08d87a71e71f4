#pragma once

#include "platform/display/Sprite.h"

#include <string>
#include <vector>

class MobileUIElement;

// Keeps the UI elements that are on the stage and redraws them all on every stage resize.
// Exactly one exists: the document class derives from it.
class OrientationManager : public platform::Sprite {
public:
    static inline OrientationManager* MANAGER = nullptr;

    // The stage must exist: the manager listens for its resizes from construction on.
    explicit OrientationManager(platform::Stage& stage);
    ~OrientationManager() override;

    void addElement(MobileUIElement* element);
    void removeElement(MobileUIElement* element);
    const std::vector<MobileUIElement*>& elements() const { return _elements; }

    const std::string& orientation() const { return _orientation; }
    void setOrientation(const std::string& o) { _orientation = o; }

private:
    void resizeHandle(platform::Event& e);

    std::string _orientation;
    std::vector<MobileUIElement*> _elements;
};
