/*
 * Manages a container's ordered, owned list of children and the events that go with changing it.
 * Inserting and removing go through addChildAt and removeChildAt, which keep each child's parent
 * pointer, the change flags and the child list in step. ADDED and REMOVED go to the child, and
 * ADDED_TO_STAGE or REMOVED_FROM_STAGE go to every object of its subtree when the container is on
 * a stage. Because handlers run in the middle of these calls and can change the tree, indices and
 * membership are checked again after dispatch.
 */
#include "platform/display/DisplayObjectContainer.h"

#include "platform/display/Stage.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {
// The object and its descendants, the object first.
void collectSubtree(const DisplayObjectPtr& d, std::vector<DisplayObjectPtr>& out) {
    // Preorder: each object comes before its descendants, and children come in index order.
    out.push_back(d);
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(d.get()))
        for (auto& ch : c->children()) collectSubtree(ch, out);
}

void sendStageEvent(const DisplayObjectPtr& root, const std::string& type) {
    // The subtree is gathered before any dispatch, so handlers that change the tree do not change
    // who gets the event; each object gets a fresh Event.
    std::vector<DisplayObjectPtr> all;
    collectSubtree(root, all);
    for (auto& d : all) {
        Event e(type);
        d->dispatchEvent(e);
    }
}
}  // namespace

DisplayObjectContainer::~DisplayObjectContainer() {
    // Children that outlive the container must not point back at it.
    for (auto& c : children_) c->parent_ = nullptr;
}

void DisplayObjectContainer::checkIndex(int index, int max) const {
    if (index < 0 || index > max) throw std::out_of_range("child index out of range");
}

DisplayObjectPtr DisplayObjectContainer::addChild(DisplayObjectPtr child) {
    int n = numChildren();
    // A child already here is moved to the top, whose index is one less than the count: with three
    // children, index 2.
    if (child && child->parent_ == this) --n;
    return addChildAt(std::move(child), n);
}

DisplayObjectPtr DisplayObjectContainer::addChildAt(DisplayObjectPtr child, int index) {
    if (!child) throw std::invalid_argument("addChild: null child");
    if (child.get() == this) throw std::invalid_argument("addChild: an object cannot be its own child");
    if (auto* asContainer = dynamic_cast<DisplayObjectContainer*>(child.get()); asContainer && asContainer->contains(this))
        throw std::invalid_argument("addChild: an object cannot be added to its own descendant");
    if (child->parent_ == this) {
        checkIndex(index, numChildren() - 1);
        setChildIndex(child, index);
        return child;
    }
    // The index is checked before the child leaves its old parent, so a bad index leaves the child
    // in place; the old parent's REMOVED handlers may change this list, hence the second check.
    checkIndex(index, numChildren());
    if (child->parent_) child->parent_->removeChild(child.get());
    checkIndex(index, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    child->invalidateContent();
    Event added(Event::ADDED, true);
    child->dispatchEvent(added);
    // Skipped when an ADDED handler has moved the child elsewhere.
    if (child->parent_ == this && stage()) sendStageEvent(child, Event::ADDED_TO_STAGE);
    return child;
}

DisplayObjectPtr DisplayObjectContainer::removeChild(const DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) throw std::invalid_argument("removeChild: the object is not a child of the caller");
    return removeChildAt(int(it - children_.begin()));
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
    checkIndex(index, numChildren() - 1);
    DisplayObjectPtr child = children_[index];
    // The events go out while the child is still in place, as the runtime sends them.
    Event removed(Event::REMOVED, true);
    child->dispatchEvent(removed);
    if (stage()) sendStageEvent(child, Event::REMOVED_FROM_STAGE);
    // Handlers may have moved or removed the child, so it is found again by pointer; if it is
    // gone, nothing more is undone here.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        children_.erase(it);
        child->parent_ = nullptr;
        invalidateChildren();
    }
    return child;
}

DisplayObjectPtr DisplayObjectContainer::getChildAt(int index) const {
    checkIndex(index, numChildren() - 1);
    return children_[index];
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    throw std::invalid_argument("getChildIndex: the object is not a child of the caller");
}

void DisplayObjectContainer::setChildIndex(const DisplayObjectPtr& child, int index) {
    int from = getChildIndex(child.get());
    checkIndex(index, numChildren() - 1);
    if (from == index) return;
    // Example: [A, B, C] with A moved to index 2 becomes [B, C, A]; the copy keeps A alive between
    // the erase and the insert.
    DisplayObjectPtr keep = children_[from];
    children_.erase(children_.begin() + from);
    children_.insert(children_.begin() + index, keep);
    invalidateChildren();
}

DisplayObjectPtr DisplayObjectContainer::getChildByName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    // Null when no child has the name; the first match wins.
    return nullptr;
}

bool DisplayObjectContainer::contains(const DisplayObject* d) const {
    // Walks from d up through its parents, looking for this container.
    for (; d; d = d->parent()) if (d == this) return true;
    return false;
}

}  // namespace platform
