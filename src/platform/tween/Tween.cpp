/*
 * Implements one tween's lifecycle. The constructor validates the values, gathers the properties
 * with later names winning, and records the start time. The engine then calls update repeatedly:
 * the first call at or after the start time reads the start values, and each call maps time
 * through progressAt and the ease onto the target. When a newer tween of the same target is added,
 * yieldProperties drops the shared names from this one.
 */
#include "platform/tween/Tween.h"

#include "platform/core/EventLoop.h"
#include "platform/tween/TweenPlugin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

namespace {

void requireFinite(double v, const char* what) {
    if (!std::isfinite(v)) throw std::invalid_argument(std::string("tween ") + what + " must be finite");
}

// The turn from `from` towards `to`, reduced to at most half a circle either way.
double shortTurn(double from, double to) {
    // fmod keeps the sign of `to - from`, so the result lies in (-360, 360) before the fold; from
    // 350 to 10 gives -340, then +20.
    double turn = std::fmod(to - from, 360.0);
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    return turn;
}

}  // namespace

Tween::Tween(Tweenable& target, double durationSeconds, TweenVars vars)
    : target_(&target),
      life_(target.tweenLife()),
      durationMs_(durationSeconds * 1000),
      ease_(vars.ease ? std::move(vars.ease) : Ease(Quad::easeOut)),
      repeat_(vars.repeat),
      onComplete_(std::move(vars.onComplete)) {
    requireFinite(durationSeconds, "duration");
    requireFinite(vars.delay, "delay");
    if (durationSeconds < 0) throw std::invalid_argument("tween duration must not be negative");
    if (vars.delay < 0) throw std::invalid_argument("tween delay must not be negative");
    // -1 means endless; 0 means a single run; a larger value means that many further runs.
    if (repeat_ < -1) throw std::invalid_argument("tween repeat must be -1 (endless) or more");
    if (!vars.shortRotation.empty() && !TweenPlugin::isActive(ShortRotationPlugin))
        throw std::invalid_argument("shortRotation needs TweenPlugin::activate({ShortRotationPlugin})");

    // A property named twice keeps its last end value.
    auto add = [this](const std::string& name, double to, bool shortRotation) {
        requireFinite(to, "end value");
        auto same = std::find_if(properties_.begin(), properties_.end(),
                                 [&](const Property& p) { return p.name == name; });
        // Erasing and re-appending moves the name to the end with the newer end value.
        if (same != properties_.end()) properties_.erase(same);
        properties_.push_back({name, to, shortRotation});
    };
    for (auto& [name, to] : vars.props) add(name, to, false);
    // Added after props, so a name in both lists keeps its shortRotation end and turns the short
    // way.
    for (auto& [name, to] : vars.shortRotation) add(name, to, true);

    // Unknown properties fail here, at the call, rather than later inside the loop.
    if (!life_.expired())
        for (auto& p : properties_) (void)target.tweenGet(p.name);

    startMs_ = EventLoop::current().now() + vars.delay * 1000;
}

std::pair<double, bool> Tween::progressAt(double elapsedMs) const {
    // A zero duration completes on its first step, setting the end values at once.
    if (durationMs_ <= 0) return {1, true};
    // Duration 1000 with repeat 1 gives two runs, over once elapsed reaches 2000.
    if (repeat_ >= 0 && elapsedMs >= durationMs_ * (repeat_ + 1)) return {1, true};
    double inRun = std::fmod(elapsedMs, durationMs_);
    // The very end of a run shows its end value; the next run begins just after.
    if (inRun == 0 && elapsedMs > 0) return {1, false};
    return {inRun / durationMs_, false};
}

Tween::Step Tween::update(double nowMs) {
    if (!active_) return Step::Ended;
    if (life_.expired()) {
        active_ = false;
        return Step::Ended;
    }
    if (nowMs < startMs_) return Step::Waiting;
    if (!started_) {
        for (auto& p : properties_) {
            p.from = target_->tweenGet(p.name);
            // The end is rebased on the read start: from 350 towards 10 gives to = 370.
            if (p.shortRotation) p.to = p.from + shortTurn(p.from, p.to);
        }
        started_ = true;
    }
    auto [progress, over] = progressAt(nowMs - startMs_);
    // Eased values would miss the end by rounding; the end is set as given.
    double share = progress >= 1 ? 1 : ease_(progress);
    for (auto& p : properties_) target_->tweenSet(p.name, progress >= 1 ? p.to : p.from + (p.to - p.from) * share);
    if (!over) return Step::Running;
    active_ = false;
    return Step::Completed;
}

void Tween::yieldProperties(const Tween& newer) {
    // erase_if returns how many properties were removed.
    auto taken = std::erase_if(properties_, [&](const Property& mine) {
        return std::any_of(newer.properties_.begin(), newer.properties_.end(),
                           [&](const Property& theirs) { return theirs.name == mine.name; });
    });
    // The tween is ended only if it lost properties here; a tween that never had any is left
    // alone.
    if (taken > 0 && properties_.empty()) active_ = false;
}

}  // namespace platform
