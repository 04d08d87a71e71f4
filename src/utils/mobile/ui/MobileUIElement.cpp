/*
 * Ties an element's place in OrientationManager::MANAGER's list to its time on the stage. Arriving
 * registers and draws it, leaving unregisters it and waits for the next arrival, and destruction
 * unregisters it if it is still registered.
 */
#include "utils/mobile/ui/MobileUIElement.h"

#include "utils/mobile/OrientationManager.h"

using platform::Event;

MobileUIElement::MobileUIElement() {
    setCacheAsBitmap(true);
    setCacheAsBitmapMatrix(platform::Matrix{});
    addEventListener(Event::ADDED_TO_STAGE, this, &MobileUIElement::initHandler);
}

MobileUIElement::~MobileUIElement() {
    // registered_ skips the search for an element that already left the stage, and the null check
    // covers a manager that is gone.
    if (registered_ && OrientationManager::MANAGER) OrientationManager::MANAGER->removeElement(this);
}

void MobileUIElement::init(Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, this, &MobileUIElement::initHandler);
    addEventListener(Event::REMOVED_FROM_STAGE, this, &MobileUIElement::uninitHandler);
    OrientationManager::MANAGER->addElement(this);
    registered_ = true;
    draw();
}

void MobileUIElement::uninit(Event&) {
    removeEventListener(Event::REMOVED_FROM_STAGE, this, &MobileUIElement::uninitHandler);
    addEventListener(Event::ADDED_TO_STAGE, this, &MobileUIElement::initHandler);
    OrientationManager::MANAGER->removeElement(this);
    registered_ = false;
}
