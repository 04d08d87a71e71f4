/*
 * Loads a picture into a Loader as a Bitmap child on a later event-loop turn. Each load bumps
 * generation_ and posts a task holding a shared pointer to the loader; a task whose generation no
 * longer matches is dropped, so only the latest load reports. Results go out through info_:
 * complete replaces the content and dispatches COMPLETE, fail clears contentType and dispatches
 * IO_ERROR.
 */
#include "platform/media/Loader.h"

#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/events/IOErrorEvent.h"

#include <stdexcept>
#include <string>

namespace platform {

void Loader::loadBytes(const ByteArray& bytes) {
    // The posted task holds this pointer, keeping the loader alive until it runs.
    auto self = std::static_pointer_cast<Loader>(shared_from_this());
    std::uint64_t generation = ++generation_;
    // The init-capture stores its own copy of the bytes, so the caller's ByteArray may change
    // before decoding.
    EventLoop::current().post([self, generation, data = bytes.bytes()] { self->decode(data, generation); });
}

void Loader::loadFilePromise(const MediaPromisePtr& promise) {
    auto self = std::static_pointer_cast<Loader>(shared_from_this());
    std::uint64_t generation = ++generation_;
    EventLoop::current().post([self, generation, promise] {
        // A later load has bumped the counter, so this one ends without any event.
        if (generation != self->generation_) return;
        if (!promise || !promise->picture())
            self->fail("Error #2124: Loaded file is an unknown type.");
        else
            self->complete(promise->picture(), "image/jpeg");
    });
}

void Loader::decode(const std::vector<std::uint8_t>& bytes, std::uint64_t generation) {
    if (generation != generation_) return;
    BitmapDataPtr picture;
    try {
        picture = PictureDecoder::decode(bytes.data(), bytes.size());
    } catch (const std::runtime_error& e) {
        // Earlier content stays in place; only contentType is cleared.
        fail(e.what());
        return;
    }
    // After a successful decode this yields "image/jpeg" or "image/png", since decode threw for
    // anything else.
    complete(picture, PictureDecoder::contentType(bytes.data(), bytes.size()));
}

void Loader::fail(const std::string& problem) {
    info_.contentType_.clear();
    IOErrorEvent error(IOErrorEvent::IO_ERROR, false, false, problem);
    info_.dispatchEvent(error);
}

void Loader::complete(BitmapDataPtr picture, const std::string& type) {
    // The old content may have been moved into another container; it is let go of only
    // while it is still this loader's child.
    if (content_ && content_->parent() == this) removeChild(content_);
    content_ = addChild(make<Bitmap>(picture));
    info_.contentType_ = type;
    info_.width_ = picture->width();
    info_.height_ = picture->height();
    Event complete(Event::COMPLETE);
    info_.dispatchEvent(complete);
}

}  // namespace platform
