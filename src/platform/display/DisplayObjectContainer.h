#pragma once

#include "platform/display/InteractiveObject.h"

#include <memory>
#include <vector>

namespace platform {

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

// A display object with children, painted in index order (0 at the bottom).
class DisplayObjectContainer : public InteractiveObject {
public:
    ~DisplayObjectContainer() override;

    // Adding a child that has a parent moves it. Returns the child.
    DisplayObjectPtr addChild(DisplayObjectPtr child);
    DisplayObjectPtr addChildAt(DisplayObjectPtr child, int index);
    // Throws std::invalid_argument when `child` is not a child of this container.
    DisplayObjectPtr removeChild(const DisplayObject* child);
    DisplayObjectPtr removeChild(const DisplayObjectPtr& child) { return removeChild(child.get()); }
    DisplayObjectPtr removeChildAt(int index);
    DisplayObjectPtr getChildAt(int index) const;
    int getChildIndex(const DisplayObject* child) const;
    int getChildIndex(const DisplayObjectPtr& child) const { return getChildIndex(child.get()); }
    void setChildIndex(const DisplayObjectPtr& child, int index);
    DisplayObjectPtr getChildByName(const std::string& name) const;
    int numChildren() const { return int(children_.size()); }
    // True for the container itself and every descendant.
    bool contains(const DisplayObject* d) const;
    bool contains(const DisplayObjectPtr& d) const { return contains(d.get()); }
    const std::vector<DisplayObjectPtr>& children() const { return children_; }

    bool mouseChildren() const { return mouseChildren_; }
    void setMouseChildren(bool v) { mouseChildren_ = v; }

private:
    void checkIndex(int index, int max) const;

    std::vector<DisplayObjectPtr> children_;
    bool mouseChildren_ = true;
};

}  // namespace platform
