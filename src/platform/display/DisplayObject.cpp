/*
 * Implements the display-tree node: its transform, appearance settings, bounds, hit testing, tween
 * access and change tracking. The transform is kept twice, as a matrix and as scale, rotation and
 * skew components; the component setters rebuild the matrix, and setMatrix derives the components
 * again. Every change calls one of the invalidate methods, which bump a shared generation counter
 * and set changed flags up the parent chain for the renderer. A process-wide list of ENTER_FRAME
 * listeners is kept in step with listener changes and with object destruction, and
 * broadcastEnterFrame dispatches to a snapshot of it.
 */
#include "platform/display/DisplayObject.h"

#include "platform/display/BitmapFilter.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"

#include <cmath>
#include <stdexcept>
#include <algorithm>

namespace platform {

namespace {
// Multiplying by it turns radians into degrees; dividing by it turns degrees into radians.
constexpr double kDeg = 180.0 / M_PI;

// Maps any angle into (-180, 180]: 270 gives -90, -180 gives 180, and 540 gives 180.
double normaliseDegrees(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Display objects with ENTER_FRAME listeners, whether they are on the stage or not, in the
// order they started listening.
std::vector<DisplayObject*>& frameListeners() {
    // A function-local static, so the list is built on first use.
    static std::vector<DisplayObject*> list;
    return list;
}

void forgetFrameListener(DisplayObject* d) {
    auto& l = frameListeners();
    l.erase(std::remove(l.begin(), l.end(), d), l.end());
}
}  // namespace

DisplayObject::DisplayObject() = default;

// Leaves no pointer to a destroyed object in the listener list.
DisplayObject::~DisplayObject() { forgetFrameListener(this); }

void DisplayObject::setX(double v) {
    // Writing the same value changes nothing and flags no ancestor.
    if (matrix_.tx == v) return;
    matrix_.tx = v;
    invalidateTransform();
}

void DisplayObject::setY(double v) {
    if (matrix_.ty == v) return;
    matrix_.ty = v;
    invalidateTransform();
}

void DisplayObject::setScaleX(double v) {
    scaleX_ = v;
    updateMatrixFromComponents();
}

void DisplayObject::setScaleY(double v) {
    scaleY_ = v;
    updateMatrixFromComponents();
}

void DisplayObject::setRotation(double degrees) {
    degrees = normaliseDegrees(degrees);
    double delta = degrees - rotation_;
    rotation_ = degrees;
    // The skew moves by the same delta, so the angle between the axes is kept: from rotation 0 and
    // skew 0, setRotation(90) gives skewX 90, and the matrix becomes a 0, b scaleX, c -scaleY, d
    // 0.
    skewX_ = normaliseDegrees(skewX_ + delta);
    updateMatrixFromComponents();
}

void DisplayObject::updateMatrixFromComponents() {
    double ry = rotation_ / kDeg, rx = skewX_ / kDeg;
    matrix_.a = scaleX_ * std::cos(ry);
    matrix_.b = scaleX_ * std::sin(ry);
    matrix_.c = -scaleY_ * std::sin(rx);
    matrix_.d = scaleY_ * std::cos(rx);
    invalidateTransform();
}

void DisplayObject::setMatrix(const Matrix& m) {
    matrix_ = m;
    scaleX_ = std::hypot(m.a, m.b);
    scaleY_ = std::hypot(m.c, m.d);
    // Scales come out non-negative, so a mirror shows up in the angles instead: a -1, d 1 gives
    // scaleX 1, rotation 180 and skewX 0.
    rotation_ = normaliseDegrees(std::atan2(m.b, m.a) * kDeg);
    skewX_ = normaliseDegrees(std::atan2(-m.c, m.d) * kDeg);
    invalidateTransform();
}

void DisplayObject::setAlpha(double v) {
    if (alpha_ == v) return;
    alpha_ = v;
    // Alpha is applied when the object is composited, so its own image stays valid.
    invalidateTransform();
}

void DisplayObject::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    invalidateTransform();
}

void DisplayObject::setColorTransform(const ColorTransform& ct) {
    colorTransform_ = ct;
    invalidateContent();
}

FilterList DisplayObject::filters() const {
    FilterList out;
    // Each filter is cloned, so callers cannot change the object's filters in place.
    for (auto& f : filters_) out.push_back(f->clone());
    return out;
}

void DisplayObject::setFilters(const FilterList& f) {
    filters_.clear();
    // Null entries are dropped.
    for (auto& x : f)
        if (x) filters_.push_back(x->clone());
    invalidateContent();
}

void DisplayObject::setScrollRect(std::optional<Rectangle> r) {
    scrollRect_ = r;
    invalidateContent();
}

// The bounds in the object's own coordinates, mapped through its own matrix, give the size in the
// parent's coordinates.
double DisplayObject::width() const { return matrix_.transformRect(getBounds(this)).width; }
double DisplayObject::height() const { return matrix_.transformRect(getBounds(this)).height; }

void DisplayObject::setWidth(double w) {
    Rectangle local = getBounds(this);
    // Empty content cannot be scaled to a size, so the call does nothing.
    if (local.width <= 0) return;
    // Keeps the direction of the scale, as writing width does on the runtime.
    double current = matrix_.transformRect(local).width;
    if (current == 0) {
        // A current width of zero (scale 0) gives no ratio, so the scale comes from the local
        // width alone.
        setScaleX(w / local.width);
    } else {
        // Example: a local width of 50 shown at 100 with scaleX 2; setWidth(150) sets scaleX to 2
        // * 150 / 100 = 3.
        setScaleX(scaleX_ * w / current);
    }
}

void DisplayObject::setHeight(double h) {
    Rectangle local = getBounds(this);
    if (local.height <= 0) return;
    double current = matrix_.transformRect(local).height;
    if (current == 0) {
        setScaleY(h / local.height);
    } else {
        setScaleY(scaleY_ * h / current);
    }
}

Matrix DisplayObject::concatenatedMatrix() const {
    Matrix m = matrix_;
    // A scroll rect's position is folded in as a translation by minus its x and y, for this object
    // and for each ancestor up to and including the top one.
    if (scrollRect_) m = Matrix{1, 0, 0, 1, -scrollRect_->x, -scrollRect_->y}.concatenated(matrix_);
    for (const DisplayObject* p = parent_; p; p = p->parent_) {
        Matrix pm = p->matrix_;
        if (p->scrollRect_) pm = Matrix{1, 0, 0, 1, -p->scrollRect_->x, -p->scrollRect_->y}.concatenated(pm);
        m.concat(pm);
    }
    return m;
}

Stage* DisplayObject::stage() const {
    const DisplayObject* top = this;
    while (top->parent_) top = top->parent_;
    // Null when the top ancestor is not a Stage, as for an object that is off the display list.
    return const_cast<Stage*>(dynamic_cast<const Stage*>(top));
}

Rectangle DisplayObject::getBounds(const DisplayObject* space) const {
    Rectangle own = contentBounds();
    // Each child's bounds are taken in its own space and mapped through its matrix into this
    // object's space.
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(this)) {
        for (int i = 0; i < c->numChildren(); ++i) {
            auto child = c->getChildAt(i);
            Rectangle cb = child->getBounds(child.get());
            own = own.united(child->matrix_.transformRect(cb));
        }
    }
    // A scroll rect replaces the bounds with its window at the origin, whatever the content.
    if (scrollRect_) own = Rectangle{0, 0, scrollRect_->width, scrollRect_->height};
    if (!space || space == this) return own;
    // From this object's space to the target's: up to the stage, then down. The clipped
    // window lies at the scroll position of the content the concatenated matrix maps.
    if (scrollRect_) own.x = scrollRect_->x, own.y = scrollRect_->y;
    Matrix toTarget = concatenatedMatrix().concatenated(space->concatenatedMatrix().inverted());
    return toTarget.transformRect(own);
}

bool DisplayObject::hitTestPoint(double stageX, double stageY, bool shapeFlag) const {
    // Without shapeFlag the point is taken in the top ancestor's coordinates and tested against
    // these bounds there.
    if (!shapeFlag) {
        const DisplayObject* top = this;
        while (top->parent_) top = top->parent_;
        return getBounds(top).contains(stageX, stageY);
    }
    Point local = globalToLocal({stageX, stageY});
    // Points outside the scroll window miss, even where content or children lie.
    if (scrollRect_ && !Rectangle{0, 0, scrollRect_->width, scrollRect_->height}.contains(
                           local.x - scrollRect_->x, local.y - scrollRect_->y))
        return false;
    if (hitContent(local.x, local.y)) return true;
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(this)) {
        // Children are tried from the top down, and hidden ones are skipped; each maps the stage
        // point through its own transform.
        for (int i = c->numChildren() - 1; i >= 0; --i) {
            auto child = c->getChildAt(i);
            if (child->visible() && child->hitTestPoint(stageX, stageY, true)) return true;
        }
    }
    return false;
}

double DisplayObject::tweenGet(const std::string& p) const {
    if (p == "x") return x();
    if (p == "y") return y();
    if (p == "scaleX") return scaleX_;
    if (p == "scaleY") return scaleY_;
    if (p == "rotation") return rotation_;
    if (p == "alpha") return alpha_;
    if (p == "width") return width();
    if (p == "height") return height();
    // An unknown name throws rather than reading nothing.
    throw std::invalid_argument("no tweenable property " + p);
}

void DisplayObject::tweenSet(const std::string& p, double v) {
    if (p == "x") return setX(v);
    if (p == "y") return setY(v);
    if (p == "scaleX") return setScaleX(v);
    if (p == "scaleY") return setScaleY(v);
    if (p == "rotation") return setRotation(v);
    if (p == "alpha") return setAlpha(v);
    if (p == "width") return setWidth(v);
    if (p == "height") return setHeight(v);
    throw std::invalid_argument("no tweenable property " + p);
}

// Events bubble from a child to its parent container.
EventDispatcher* DisplayObject::propagationParent() const { return parent_; }

void DisplayObject::invalidateContent() {
    // The stamp takes the new generation value, marking the last change that touched the object's
    // own content.
    contentStamp_ = ++generation_;
    changed_ = true;
    for (DisplayObject* p = parent_; p; p = p->parent_) p->changed_ = true;
}

// Unlike invalidateContent, this leaves the content stamp alone.
void DisplayObject::invalidateChildren() {
    ++generation_;
    for (DisplayObject* p = this; p; p = p->parent_) p->changed_ = true;
}

void DisplayObject::invalidateTransform() {
    ++generation_;
    for (DisplayObject* p = parent_; p; p = p->parent_) p->changed_ = true;
}

void DisplayObject::listenersChanged(const std::string& type) {
    if (type != Event::ENTER_FRAME) return;
    // Removing first keeps at most one entry per object, and an object that stops listening drops
    // out.
    forgetFrameListener(this);
    if (hasEventListener(Event::ENTER_FRAME)) frameListeners().push_back(this);
}

void DisplayObject::broadcastEnterFrame() {
    // The list is copied first because handlers may add or remove listeners, which would change
    // the vector during the loop; objects added meanwhile wait for the next broadcast.
    std::vector<std::pair<DisplayObject*, std::weak_ptr<void>>> targets;
    for (auto* d : frameListeners()) targets.emplace_back(d, d->lifeToken());
    for (auto& [d, life] : targets) {
        // A handler earlier in this pass may have destroyed the object; its expired life token
        // shows this, so the raw pointer is never touched.
        if (life.expired()) continue;
        Event e(Event::ENTER_FRAME);
        d->dispatchEvent(e);
    }
}

}  // namespace platform
