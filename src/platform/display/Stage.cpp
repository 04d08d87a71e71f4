/*
 * Runs the stage's frame tick on the current event loop, reports size and scale mode changes as
 * RESIZE, moves keyboard focus with FOCUS_OUT and FOCUS_IN events, and finds the object under a
 * touch. The constructor registers frame() with the current loop, and the destructor removes it if
 * a loop is still there.
 */
#include "platform/display/Stage.h"

#include "platform/events/FocusEvent.h"

namespace platform {

Stage::Stage(int width, int height, double frameRate) : width_(width), height_(height), frameRate_(frameRate) {
    auto& loop = EventLoop::current();
    loop.setFrameRate(frameRate);
    frameHandler_ = loop.addFrameHandler([this] { frame(); });
}

Stage::~Stage() {
    if (auto* loop = EventLoop::currentOrNull()) loop->removeFrameHandler(frameHandler_);
}

void Stage::setStageSize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    invalidateContent();
    Event e(Event::RESIZE);
    dispatchEvent(e);
}

void Stage::setScaleMode(const std::string& m) {
    if (m == scaleMode_) return;
    scaleMode_ = m;
    // The RESIZE comes on a later loop turn, and the life token lets the task do nothing if the
    // stage is gone by then.
    std::weak_ptr<void> alive = lifeToken();
    EventLoop::current().post([this, alive] {
        if (alive.expired()) return;
        Event e(Event::RESIZE);
        dispatchEvent(e);
    });
}

void Stage::setFrameRate(double fps) {
    frameRate_ = fps;
    EventLoop::current().setFrameRate(fps);
}

// focus_ is a raw pointer; the weak life token tells whether its object still lives, so a
// destroyed object reads as no focus.
InteractiveObject* Stage::focus() const { return focusLife_.expired() ? nullptr : focus_; }

void Stage::setFocus(InteractiveObject* f) {
    InteractiveObject* old = focus();
    if (old == f) return;
    focus_ = f;
    // The new focus is stored before any event fires, so listeners already see it.
    focusLife_ = f ? f->lifeToken() : std::weak_ptr<void>();
    if (old) {
        FocusEvent out(FocusEvent::FOCUS_OUT, true, false, f);
        old->dispatchEvent(out);
    }
    // A FOCUS_OUT listener may move the focus again, so FOCUS_IN goes out only if f is still the
    // focus.
    if (f && focus() == f) {
        FocusEvent in(FocusEvent::FOCUS_IN, true, false, old);
        f->dispatchEvent(in);
    }
}

void Stage::frame() {
    DisplayObject::broadcastEnterFrame();
    if (frameCallback_) frameCallback_();
}

namespace {
bool insideClip(const DisplayObject* d, double sx, double sy) {
    if (!d->scrollRect()) return true;
    Point local = d->globalToLocal({sx, sy});
    return d->scrollRect()->contains(local.x, local.y);
}

// The topmost object in `c` that takes the touch. Pixels of plain shapes and bitmaps belong
// to their container; a disabled object lets the touch through to what lies beneath.
InteractiveObject* findTarget(DisplayObjectContainer* c, double sx, double sy) {
    // A point outside the container's scroll rect hits nothing inside it.
    if (!insideClip(c, sx, sy)) return nullptr;
    // Children are checked from the top (the last index) down, so the first hit wins.
    for (int i = c->numChildren() - 1; i >= 0; --i) {
        DisplayObject* child = c->getChildAt(i).get();
        if (!child->visible() || !insideClip(child, sx, sy)) continue;
        if (auto* cc = dynamic_cast<DisplayObjectContainer*>(child)) {
            if (cc->mouseChildren()) {
                if (InteractiveObject* t = findTarget(cc, sx, sy)) return t;
            } else if (cc->mouseEnabled() && child->hitTestPoint(sx, sy, true)) {
                return cc;
            }
        } else if (auto* io = dynamic_cast<InteractiveObject*>(child)) {
            Point local = child->globalToLocal({sx, sy});
            if (io->mouseEnabled() && child->hitContent(local.x, local.y)) return io;
        } else {
            Point local = child->globalToLocal({sx, sy});
            // If c takes no touches, a hit on a plain child is passed over and lower children are
            // tried.
            if (c->mouseEnabled() && child->hitContent(local.x, local.y)) return c;
        }
    }
    Point local = c->globalToLocal({sx, sy});
    // The container's own drawing lies beneath all its children, so it is tried last.
    if (c->mouseEnabled() && c->hitContent(local.x, local.y)) return c;
    return nullptr;
}
}  // namespace

InteractiveObject* Stage::hitTarget(double stageX, double stageY) {
    InteractiveObject* t = findTarget(this, stageX, stageY);
    // The stage catches every touch that misses, so the result is never null.
    return t ? t : this;
}

}  // namespace platform
