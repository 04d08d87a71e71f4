/*
 * Keeps offscreen images of objects from one paint to the next. Entries are keyed by object
 * address and checked against the object's life token, so an address reused by a new object starts
 * empty. Each entry() call stamps the entry with the current paint number, and endPaint() then
 * frees every entry not stamped since beginPaint().
 */
#include "platform/render/FilterCache.h"

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace platform {

bool FilterCache::BitmapStamp::current() const {
    // A stamp is current only while its bitmap is still alive and still has the version recorded
    // with it.
    auto d = data.lock();
    return d && d->version() == version;
}

FilterCache::~FilterCache() {
    for (auto& [object, e] : entries_) release(e);
}

void FilterCache::release(Entry& e) {
    if (e.image) cairo_surface_destroy(e.image);
    e.image = nullptr;
}

void FilterCache::endPaint() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A stamp other than the current paint means entry() was not asked for this object during
        // this paint.
        if (it->second.paint != paint_) {
            release(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

FilterCache::Entry& FilterCache::entry(const DisplayObject& d) {
    Entry& e = entries_[&d];
    // Neither token ordering before the other means both share one owner; otherwise the address
    // now belongs to another object, so the old image is freed and the entry reset.
    if (e.life.owner_before(d.lifeToken()) || d.lifeToken().owner_before(e.life)) {
        release(e);
        e = Entry{};
        e.life = d.lifeToken();
    }
    e.paint = paint_;
    return e;
}

cairo_surface_t* FilterCache::prepareImage(Entry& e, int w, int h) {
    // A surface of the same size is cleared with the CLEAR operator and reused instead of being
    // made again.
    if (e.image && cairo_image_surface_get_width(e.image) == w && cairo_image_surface_get_height(e.image) == h) {
        cairo_t* cr = cairo_create(e.image);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        return e.image;
    }
    release(e);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    e.image = s;  // a new image surface starts cleared
    return s;
}

}  // namespace platform
