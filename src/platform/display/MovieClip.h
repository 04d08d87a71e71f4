#pragma once

#include "platform/display/Sprite.h"

namespace platform {

// A sprite with a timeline. Every clip here has exactly one frame, so the timeline calls
// only keep their bookkeeping.
class MovieClip : public Sprite {
public:
    int currentFrame() const { return 1; }
    int totalFrames() const { return 1; }
    bool isPlaying() const { return playing_; }
    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    void gotoAndStop(int /*frame*/) { playing_ = false; }
    void gotoAndPlay(int /*frame*/) { playing_ = true; }

private:
    bool playing_ = true;
};

}  // namespace platform
