#pragma once

#include "platform/display/DisplayObjectContainer.h"
#include "platform/media/LoaderInfo.h"
#include "platform/media/MediaPromise.h"
#include "platform/media/PictureDecoder.h"
#include "platform/utils/ByteArray.h"

#include <cstdint>
#include <vector>

namespace platform {

// Turns the bytes of a JPEG or PNG picture into a Bitmap, its one child and its content.
// Decoding happens on a later turn of the event loop; contentLoaderInfo() then sends
// COMPLETE or IOErrorEvent::IO_ERROR. A loader is shared (make<Loader>()), and keeps itself
// alive until its decoding is done, so that nobody else has to hold it.
class Loader : public DisplayObjectContainer {
public:
    // Pictures larger than this are refused from their header, before pixel memory is taken.
    static constexpr int MAX_SIDE = PictureDecoder::MAX_SIDE;
    static constexpr std::uint64_t MAX_PIXELS = PictureDecoder::MAX_PIXELS;

    Loader() : info_(*this) {}

    // Copies the bytes and decodes them on a later turn; a load still waiting is dropped.
    // Throws std::bad_weak_ptr when the loader is not owned by a shared pointer.
    void loadBytes(const ByteArray& bytes);
    // Takes the picture a camera screen promised, on a later turn, as loadBytes does.
    void loadFilePromise(const MediaPromisePtr& promise);

    // The Bitmap of the last picture loaded; null before.
    const DisplayObjectPtr& content() const { return content_; }
    LoaderInfo& contentLoaderInfo() { return info_; }

private:
    void decode(const std::vector<std::uint8_t>& bytes, std::uint64_t generation);
    void complete(BitmapDataPtr picture, const std::string& type);
    void fail(const std::string& problem);

    LoaderInfo info_;
    DisplayObjectPtr content_;
    std::uint64_t generation_ = 0;
};

}  // namespace platform
