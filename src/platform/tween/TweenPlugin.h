#pragma once

#include <initializer_list>

namespace platform {

// Optional tween features, switched on for the whole process.
class TweenPlugin {
public:
    enum class Id { ShortRotation };

    static void activate(std::initializer_list<Id> plugins);
    static bool isActive(Id plugin);
};

// Turns the properties of TweenVars::shortRotation the shorter way round (at most 180 degrees).
inline constexpr TweenPlugin::Id ShortRotationPlugin = TweenPlugin::Id::ShortRotation;

}  // namespace platform
