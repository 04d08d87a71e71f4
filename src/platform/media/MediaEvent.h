#pragma once

#include "platform/events/Event.h"
#include "platform/media/MediaPromise.h"

namespace platform {

// A camera screen's result: COMPLETE carries the promise of the picture taken.
class MediaEvent : public Event {
public:
    static inline const std::string COMPLETE = "complete";
    // The screen was closed without a picture (the runtime's cancel event type).
    static inline const std::string CANCEL = "cancel";

    MediaEvent(std::string type, MediaPromisePtr data, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable), data_(std::move(data)) {}

    const MediaPromisePtr& data() const { return data_; }

private:
    MediaPromisePtr data_;
};

}  // namespace platform
