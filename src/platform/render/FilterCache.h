#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class BitmapData;
class DisplayObject;

// The images of filtered and colour-transformed objects, kept between frames so that an
// object that did not change costs one blit. An image is bound to the object's identity,
// its device transform, its changed flag and the versions of the bitmaps it shows.
class FilterCache {
public:
    struct BitmapStamp {
        std::weak_ptr<const BitmapData> data;
        std::uint64_t version;
        bool current() const;
    };
    struct Entry {
        std::weak_ptr<void> life;
        cairo_surface_t* image = nullptr;
        cairo_matrix_t matrix{};  // the device transform the image was painted with
        int x = 0, y = 0;         // where the image lies in device pixels
        // Set when the image holds only the part around the visible region `region`.
        bool clipped = false;
        int region[4] = {};
        std::vector<BitmapStamp> bitmaps;
        std::uint64_t paint = 0;  // the last paint that used it
    };

    FilterCache() = default;
    FilterCache(const FilterCache&) = delete;
    FilterCache& operator=(const FilterCache&) = delete;
    ~FilterCache();

    // Starts a paint; entries not used until endPaint() are dropped then.
    void beginPaint() { ++paint_; }
    void endPaint();
    // The entry of `d`, empty when `d` has none yet (or its address belonged to a dead object).
    Entry& entry(const DisplayObject& d);
    // A cleared w x h ARGB image for the entry, reusing its surface when the size matches;
    // null when no surface of that size can be made.
    static cairo_surface_t* prepareImage(Entry& e, int w, int h);
    // Frees the entry's image.
    static void release(Entry& e);
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<const DisplayObject*, Entry> entries_;
    std::uint64_t paint_ = 0;
};

}  // namespace platform
