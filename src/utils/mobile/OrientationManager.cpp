/*
 * Keeps the list of on-stage elements that MobileUIElement adds to and removes from. On each stage
 * resize it calls draw on every listed element, in the order they were added.
 */
#include "utils/mobile/OrientationManager.h"

#include "platform/display/Stage.h"
#include "utils/mobile/ui/MobileUIElement.h"

#include <algorithm>

OrientationManager::OrientationManager(platform::Stage& stage) {
    MANAGER = this;
    stage.addEventListener(platform::Event::RESIZE, this, &OrientationManager::resizeHandle);
}

OrientationManager::~OrientationManager() {
    // If a newer manager has taken over MANAGER, it keeps it.
    if (MANAGER == this) MANAGER = nullptr;
}

void OrientationManager::addElement(MobileUIElement* element) { _elements.push_back(element); }

void OrientationManager::removeElement(MobileUIElement* element) {
    auto it = std::find(_elements.begin(), _elements.end(), element);
    if (it != _elements.end()) _elements.erase(it);
}

void OrientationManager::resizeHandle(platform::Event&) {
    // A copy: an element's draw may add or remove elements.
    std::vector<MobileUIElement*> all = _elements;
    for (auto* e : all) e->draw();
}
