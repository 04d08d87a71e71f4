#include "platform/render/DamageTracker.h"

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"
#include "platform/display/SvgDrawing.h"
#include "platform/render/DamageRegion.h"
#include "platform/render/PaintRules.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace platform {

namespace {
// An area that is not finite could be anywhere.
Rectangle finite(const Rectangle& r) {
    static const Rectangle everywhere{-1e12, -1e12, 2e12, 2e12};
    return std::isfinite(r.x + r.y + r.width + r.height) ? r : everywhere;
}

bool sameObject(const DamageTracker::Node& n, const DisplayObject& d) {
    if (n.object != &d) return false;
    auto life = d.lifeToken();
    return !n.life.owner_before(life) && !life.owner_before(n.life);
}

// Flags the entries of `seq` that form one longest increasing run (not necessarily
// contiguous); the others are the ones that changed places.
std::vector<bool> longestIncreasing(const std::vector<std::size_t>& seq) {
    std::vector<std::size_t> tails;                      // positions in seq ending runs of each length
    std::vector<std::size_t> before(seq.size(), SIZE_MAX);  // the previous entry of the run
    for (std::size_t i = 0; i < seq.size(); ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                   [&](std::size_t t, std::size_t v) { return seq[t] < v; });
        if (at != tails.begin()) before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(seq.size(), false);
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) kept[i] = true;
    return kept;
}

// The bitmaps an offscreen subtree paints, found as the painter walks it.
void collectBitmaps(const DisplayObject& d, std::vector<FilterCache::BitmapStamp>& out) {
    if (auto* b = dynamic_cast<const Bitmap*>(&d); b && b->bitmapData())
        out.push_back({b->bitmapData(), b->bitmapData()->version()});
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d))
        for (const auto& child : c->children())
            if (PaintRules::paints(*child) && PaintRules::clipUsable(*child)) collectBitmaps(*child, out);
}

// Adds to `out` device areas that hold everything the measured subtree `n` painted: the fine
// footprints of its drawings, the other objects' own areas. False where it cannot tell (an
// offscreen image is one area).
bool collectFootprint(const DamageTracker::Node& n, std::vector<Rectangle>& out) {
    if (!n.shown) return true;
    if (n.holdsImages) return false;
    auto life = n.life.lock();
    if (!life || !n.object) return false;
    const DisplayObject& d = *n.object;
    auto* drawing = dynamic_cast<const SvgDrawing*>(&d);
    // A drawing whose content (its scroll window) changed since is measured by its own area.
    if (!drawing || n.content != d.contentStamp() ||
        !drawing->footprint(PaintRules::contentMatrix(d, n.device), out))
        if (!n.own.isEmpty()) out.push_back(n.own);
    return std::all_of(n.children.begin(), n.children.end(), [&](const auto& c) { return collectFootprint(*c, out); });
}

// Damages what the measured subtree `n` painted: its fine footprint where that is much
// smaller than its bounds (a turning drawing that is mostly clear), else its bounds.
void damagePainted(const DamageTracker::Node& n, DamageRegion& damage) {
    std::vector<Rectangle> parts;
    double sum = 0;
    if (collectFootprint(n, parts)) {
        for (const Rectangle& r : parts) sum += r.width * r.height;
        if (sum * 2 < n.bounds.width * n.bounds.height) {
            for (const Rectangle& r : parts) damage.add(r);
            return;
        }
    }
    damage.add(n.bounds);
}

bool stale(const DamageTracker::Node& n) {
    return !std::all_of(n.bitmaps.begin(), n.bitmaps.end(), [](auto& s) { return s.current(); });
}
}  // namespace

void DamageTracker::opaqueCover(const Node& n, const DamageRegion* within, Rectangle& best) {
    if (!n.shown || !n.object || n.alpha < 1 || (within && !within->touches(n.bounds))) return;
    auto life = n.life.lock();
    if (!life) return;
    const DisplayObject& d = *n.object;
    if (PaintRules::offscreen(d) || d.scrollRect()) return;
    if (auto* drawing = dynamic_cast<const SvgDrawing*>(&d)) {
        const Rectangle a = drawing->opaqueArea(n.device);
        if (a.width * a.height > best.width * best.height && (!within || within->touches(a))) best = a;
    }
    for (const auto& c : n.children) opaqueCover(*c, within, best);
}

void DamageTracker::forget() {
    root_.reset();
    watched_.clear();
}

bool DamageTracker::bitmapsChanged() const {
    return std::any_of(watched_.begin(), watched_.end(), [](const Node* n) { return stale(*n); });
}

void DamageTracker::unwatch(Node& n) {
    watched_.erase(&n);
    for (auto& c : n.children) unwatch(*c);
}

void DamageTracker::measure(Node& n, const DisplayObject& d, const Matrix& device, double alpha, bool shown) {
    unwatch(n);
    n.children.clear();
    n.object = &d;
    n.life = d.lifeToken();
    n.device = device;
    n.alpha = alpha;
    n.shown = shown;
    n.content = d.contentStamp();
    n.own = n.bounds = {};
    n.holdsImages = false;
    n.bitmaps.clear();
    if (!shown) return;
    if (PaintRules::offscreen(d)) {
        n.holdsImages = true;
        n.bounds = finite(PaintRules::offscreenArea(d, device, d.filters()).area);
        collectBitmaps(d, n.bitmaps);
    } else {
        Matrix inner = PaintRules::contentMatrix(d, device);
        n.own = finite(inner.transformRect(d.paintBounds()));
        if (auto* b = dynamic_cast<const Bitmap*>(&d); b && b->bitmapData())
            n.bitmaps.push_back({b->bitmapData(), b->bitmapData()->version()});
        if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d)) {
            n.children.reserve(c->children().size());
            for (const auto& child : c->children()) {
                auto cn = std::make_unique<Node>();
                measure(*cn, *child, child->matrix().concatenated(inner), PaintRules::alpha(*child, alpha),
                        PaintRules::paints(*child) && PaintRules::clipUsable(*child));
                n.children.push_back(std::move(cn));
            }
        }
        settle(n, d);
    }
    if (!n.bitmaps.empty()) watched_.insert(&n);
}

void DamageTracker::settle(Node& n, const DisplayObject& d) {
    Rectangle b = n.own;
    bool holds = false;
    for (const auto& c : n.children) {
        b = b.united(c->bounds);
        holds = holds || c->holdsImages;
    }
    if (const auto& r = d.scrollRect())
        b = b.intersection(finite(n.device.transformRect({0, 0, std::max(0.0, r->width), std::max(0.0, r->height)})));
    n.bounds = b;
    n.holdsImages = holds;
}

void DamageTracker::measureRoot(const Stage& stage) {
    root_ = std::make_unique<Node>();
    measure(*root_, stage, Matrix{scale_, 0, 0, scale_, 0, 0}, 1.0, PaintRules::clipUsable(stage));
    // The background belongs to the stage's own content.
    Rectangle surface{0, 0, double(width_), double(height_)};
    root_->own = root_->own.united(surface);
    root_->bounds = root_->bounds.united(surface);
}

void DamageTracker::update(const Stage& stage, int width, int height, DamageRegion& damage, double scale) {
    bool sameStage = root_ && sameObject(*root_, stage) && width == width_ && height == height_ && scale == scale_;
    if (!sameStage || root_->content != stage.contentStamp() || root_->shown != PaintRules::clipUsable(stage) ||
        (root_->holdsImages && PaintRules::offscreen(stage) && stage.changed())) {
        // A new stage or surface, its colour, size, clip or filtered image: all of it.
        forget();
        width_ = width;
        height_ = height;
        scale_ = scale;
        measureRoot(stage);
        damage.addAll();
        return;
    }
    // New pixels in bitmaps, before the walk re-measures (and re-stamps) any of them.
    for (Node* n : watched_) {
        if (!stale(*n)) continue;
        damage.add(n->bounds);
        for (auto& s : n->bitmaps)
            if (auto data = s.data.lock()) s.version = data->version();
    }
    if (root_->shown && stage.changed()) reconcile(*root_, stage, damage);
}

void DamageTracker::coverUnder(const Node& n, const std::vector<std::size_t>& marks, DamageRegion& damage) {
    // Where a child leaves opaque pixels, what the children before it changed does not show:
    // those pixels are as they were unless the child or one after it changed them, and then
    // their own areas hold them. The areas of child j are [marks[j], marks[j + 1]).
    const std::size_t count = n.children.size();
    std::vector<Rectangle> covers(count);
    bool any = false;
    for (std::size_t i = 1; i < count; ++i) {
        if (marks[i] == marks[0]) continue;  // nothing changed under it
        opaqueCover(*n.children[i], nullptr, covers[i]);
        any = any || !covers[i].isEmpty();
    }
    if (!any) return;
    for (std::size_t j = count - 1; j-- > 0;) {
        std::size_t end = marks[j + 1];
        for (std::size_t i = j + 1; i < count && end > marks[j]; ++i)
            if (!covers[i].isEmpty()) end = damage.cut(marks[j], end, covers[i]);
    }
}

void DamageTracker::visit(Node& n, const DisplayObject& d, const Matrix& device, double alpha, DamageRegion& damage) {
    bool shown = PaintRules::paints(d) && PaintRules::clipUsable(d);
    bool same = n.content == d.contentStamp() && n.shown == shown && (!shown || (n.device == device && n.alpha == alpha));
    // An offscreen image is made again whole when anything in it changed.
    if (!same || (shown && PaintRules::offscreen(d) && d.changed())) {
        damagePainted(n, damage);
        measure(n, d, device, alpha, shown);
        damagePainted(n, damage);
        return;
    }
    if (shown && d.changed()) reconcile(n, d, damage);
}

void DamageTracker::reconcile(Node& n, const DisplayObject& d, DamageRegion& damage) {
    auto* c = dynamic_cast<const DisplayObjectContainer*>(&d);
    if (!c) return;
    const auto& kids = c->children();
    const Matrix inner = PaintRules::contentMatrix(d, n.device);
    auto visitChild = [&](Node& cn, const DisplayObject& child) {
        visit(cn, child, child.matrix().concatenated(inner), PaintRules::alpha(child, n.alpha), damage);
    };

    bool sameList = n.children.size() == kids.size();
    for (std::size_t i = 0; sameList && i < kids.size(); ++i) sameList = sameObject(*n.children[i], *kids[i]);
    if (sameList) {
        std::vector<std::size_t> marks(kids.size() + 1);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            marks[i] = damage.mark();
            visitChild(*n.children[i], *kids[i]);
        }
        marks[kids.size()] = damage.mark();
        coverUnder(n, marks, damage);
        settle(n, d);
        return;
    }

    std::unordered_map<const DisplayObject*, std::size_t> was;
    for (std::size_t i = 0; i < n.children.size(); ++i) was.emplace(n.children[i]->object, i);
    std::vector<std::unique_ptr<Node>> now;
    now.reserve(kids.size());
    std::vector<std::size_t> from, at;  // old and new places of the children that stayed
    for (const auto& kid : kids) {
        auto it = was.find(kid.get());
        if (it != was.end() && n.children[it->second] && sameObject(*n.children[it->second], *kid)) {
            auto node = std::move(n.children[it->second]);
            visitChild(*node, *kid);
            from.push_back(it->second);
            at.push_back(now.size());
            now.push_back(std::move(node));
        } else {
            auto node = std::make_unique<Node>();
            measure(*node, *kid, kid->matrix().concatenated(inner), PaintRules::alpha(*kid, n.alpha),
                    PaintRules::paints(*kid) && PaintRules::clipUsable(*kid));
            damage.add(node->bounds);
            now.push_back(std::move(node));
        }
    }
    for (auto& gone : n.children) {
        if (!gone) continue;
        damage.add(gone->bounds);
        unwatch(*gone);
    }
    // A child that changed places with others shows differently where it overlaps them.
    if (!std::is_sorted(from.begin(), from.end())) {
        std::vector<bool> kept = longestIncreasing(from);
        for (std::size_t i = 0; i < from.size(); ++i)
            if (!kept[i]) damage.add(now[at[i]]->bounds);
    }
    n.children = std::move(now);
    settle(n, d);
}

}  // namespace platform
