#pragma once

#include "platform/display/Sprite.h"

namespace platform {

// A sprite with a timeline. Every clip here has exactly one frame, so nothing of the
// timeline is needed beyond the type itself: symbols are movie clips.
class MovieClip : public Sprite {};

}  // namespace platform
