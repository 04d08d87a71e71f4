#pragma once

#include "platform/events/EventDispatcher.h"
#include "platform/geom/ColorTransform.h"
#include "platform/geom/Matrix.h"
#include "platform/geom/Rectangle.h"
#include "platform/tween/Tweenable.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class BitmapFilter;
class DisplayObjectContainer;
class Stage;

using FilterList = std::vector<std::shared_ptr<BitmapFilter>>;

// A node of the display tree. Objects are shared (make them with `make<T>(...)`); a parent
// owns its children and a child knows its parent without owning it.
class DisplayObject : public EventDispatcher, public Tweenable, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    double x() const { return matrix_.tx; }
    void setX(double v);
    double y() const { return matrix_.ty; }
    void setY(double v);
    double scaleX() const { return scaleX_; }
    void setScaleX(double v);
    double scaleY() const { return scaleY_; }
    void setScaleY(double v);
    // Degrees in -180..180, read from the transform.
    double rotation() const { return rotation_; }
    void setRotation(double degrees);
    double alpha() const { return alpha_; }
    void setAlpha(double v);
    bool visible() const { return visible_; }
    void setVisible(bool v);

    // The size of the bounds in the parent's coordinates; writing it scales the object
    // (text fields resize their box instead).
    double width() const;
    virtual void setWidth(double w);
    double height() const;
    virtual void setHeight(double h);

    const Matrix& matrix() const { return matrix_; }
    void setMatrix(const Matrix& m);
    const ColorTransform& colorTransform() const { return colorTransform_; }
    void setColorTransform(const ColorTransform& ct);
    // The transform from this object's coordinates to the stage's (or the top ancestor's).
    Matrix concatenatedMatrix() const;

    // Filters are copied in and out, as the runtime does.
    FilterList filters() const;
    void setFilters(const FilterList& f);
    bool hasFilters() const { return !filters_.empty(); }

    bool cacheAsBitmap() const { return cacheAsBitmap_; }
    void setCacheAsBitmap(bool v) { cacheAsBitmap_ = v; }
    const std::optional<Matrix>& cacheAsBitmapMatrix() const { return cacheAsBitmapMatrix_; }
    void setCacheAsBitmapMatrix(std::optional<Matrix> m) { cacheAsBitmapMatrix_ = std::move(m); }

    const std::optional<Rectangle>& scrollRect() const { return scrollRect_; }
    void setScrollRect(std::optional<Rectangle> r);

    DisplayObjectContainer* parent() const { return parent_; }
    Stage* stage() const;
    std::shared_ptr<DisplayObject> self() { return shared_from_this(); }

    // Bounds of this object (and its children) in `space`'s coordinates; null: its own.
    Rectangle getBounds(const DisplayObject* space = nullptr) const;
    Rectangle getRect(const DisplayObject* space = nullptr) const { return getBounds(space); }
    Point localToGlobal(Point p) const { return concatenatedMatrix().transformPoint(p); }
    Point globalToLocal(Point p) const { return concatenatedMatrix().inverted().transformPoint(p); }
    // With shapeFlag the drawn pixels count; without it the bounding box.
    bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;

    // What a leaf draws, in its own coordinates. Containers add their children's.
    virtual Rectangle contentBounds() const { return {}; }
    // Where painting the own content can leave pixels, in its own coordinates: at least the
    // content bounds, more where strokes reach past them (joins, caps).
    virtual Rectangle paintBounds() const { return contentBounds(); }
    // Paints the object's own content (not children) with the inherited alpha.
    virtual void paintContent(cairo_t* /*cr*/, double /*alpha*/) const {}
    // Whether the own content covers a local point.
    virtual bool hitContent(double /*lx*/, double /*ly*/) const { return false; }

    // Tween access by property name.
    double tweenGet(const std::string& property) const override;
    void tweenSet(const std::string& property, double value) override;
    std::weak_ptr<void> tweenLife() const override { return lifeToken(); }

    EventDispatcher* propagationParent() const override;

    // Change tracking for the renderer: content changes mark this object and its ancestors,
    // transform changes only the ancestors. Every change bumps the global generation.
    void invalidateContent();
    void invalidateTransform();
    bool changed() const { return changed_; }
    // The generation of the last change of the object's own content (drawing, filters, colour
    // transform, clip), so that a renderer can tell it from changes among its children.
    std::uint64_t contentStamp() const { return contentStamp_; }
    // The renderer clears the flag once it has painted the object.
    void clearChanged() const { changed_ = false; }
    static std::uint64_t generation() { return generation_; }
    // A change outside the tree's own state (pixels of a shown bitmap) that needs a repaint.
    static void noteChange() { ++generation_; }

    // Sends ENTER_FRAME to every display object that listens, on the stage or not.
    static void broadcastEnterFrame();

protected:
    void listenersChanged(const std::string& type) override;

private:
    friend class DisplayObjectContainer;
    void updateMatrixFromComponents();
    // The children were added, removed or reordered: this object and its ancestors changed,
    // its own content did not.
    void invalidateChildren();

    std::string name_;
    Matrix matrix_;
    double scaleX_ = 1, scaleY_ = 1, rotation_ = 0, skewX_ = 0;
    double alpha_ = 1;
    bool visible_ = true;
    ColorTransform colorTransform_;
    FilterList filters_;
    bool cacheAsBitmap_ = false;
    std::optional<Matrix> cacheAsBitmapMatrix_;
    std::optional<Rectangle> scrollRect_;
    DisplayObjectContainer* parent_ = nullptr;
    mutable bool changed_ = true;
    std::uint64_t contentStamp_ = 0;
    static inline std::uint64_t generation_ = 1;
};

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace platform
