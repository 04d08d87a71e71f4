/*
 * Keeps one process-wide atomic flag per plugin; activation only sets it, and nothing clears it.
 */
#include "platform/tween/TweenPlugin.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_shortRotation{false};
}

void TweenPlugin::activate(std::initializer_list<Id> plugins) {
    for (Id p : plugins)
        if (p == Id::ShortRotation) g_shortRotation = true;
}

bool TweenPlugin::isActive(Id plugin) { return plugin == Id::ShortRotation && g_shortRotation; }

}  // namespace platform
