#pragma once

#include "platform/geom/Matrix.h"
#include "platform/geom/Rectangle.h"
#include "platform/render/FilterCache.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform {

class DamageRegion;
class DisplayObject;
class Stage;

// Finds what must be painted again on a stage. It remembers, for every object of the last
// paint, how and where it was painted; comparing that with the tree now gives the old and
// new areas of whatever moved, changed, appeared or went away. Only the paths the objects'
// changed flags mark are walked, and the bitmaps shown are checked for new pixels.
class DamageTracker {
public:
    // How one object was painted. Children are kept for shown objects painted directly; an
    // object painted through an offscreen image is one area, repainted whole when anything
    // in it changes.
    struct Node {
        const DisplayObject* object = nullptr;
        std::weak_ptr<void> life;
        Matrix device;              // the transform its body was painted with
        double alpha = 1;           // the alpha it was painted with
        bool shown = false;         // whether it was painted at all
        std::uint64_t content = 0;  // its content stamp then
        Rectangle own;              // the device area of its own content (not its children)
        Rectangle bounds;           // the device area its subtree can paint
        bool holdsImages = false;   // it or a descendant is painted through the filter cache
        // The pixels it shows: its own bitmap, or every bitmap of an offscreen subtree.
        std::vector<FilterCache::BitmapStamp> bitmaps;
        std::vector<std::unique_ptr<Node>> children;
    };

    DamageTracker() = default;
    DamageTracker(const DamageTracker&) = delete;
    DamageTracker& operator=(const DamageTracker&) = delete;

    // Adds to `damage` what changed since the last update, for a surface of width x height
    // that shows the stage at `scale`, and remembers the tree as it is now. The first update,
    // one for another stage, surface size or scale, and one after forget() damage everything.
    void update(const Stage& stage, int width, int height, DamageRegion& damage, double scale = 1);
    void forget();
    // Whether pixels of a bitmap shown at the last update changed since.
    bool bitmapsChanged() const;
    // The stage as measured at the last update; null before the first.
    const Node* root() const { return root_.get(); }
    // The largest device rectangle that a drawing under `n` leaves opaque as measured (what is
    // painted under it there is covered), among those that reach into `within` where given;
    // grows `best`.
    static void opaqueCover(const Node& n, const DamageRegion* within, Rectangle& best);

private:
    // Measures `d` and its subtree afresh into `n`.
    void measure(Node& n, const DisplayObject& d, const Matrix& device, double alpha, bool shown);
    void measureRoot(const Stage& stage);
    // Compares `d` with what `n` remembers and damages the difference.
    void visit(Node& n, const DisplayObject& d, const Matrix& device, double alpha, DamageRegion& damage);
    // Matches the children of a shown container with their nodes: visits those that stayed,
    // damages those that came, went or changed places.
    void reconcile(Node& n, const DisplayObject& d, DamageRegion& damage);
    // The node's area from its own content and its children's, within its clip.
    static void settle(Node& n, const DisplayObject& d);
    void unwatch(Node& n);
    // Takes out of what each child of `n` changed (its areas from `marks`) what a later child
    // covers with opaque pixels.
    static void coverUnder(const Node& n, const std::vector<std::size_t>& marks, DamageRegion& damage);

    std::unique_ptr<Node> root_;
    std::unordered_set<Node*> watched_;  // nodes that show bitmaps
    int width_ = 0, height_ = 0;
    double scale_ = 1;
};

}  // namespace platform
