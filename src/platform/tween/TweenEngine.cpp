#include "platform/tween/TweenEngine.h"

#include "platform/tween/Tween.h"

#include <functional>
#include <utility>

namespace platform {

namespace {
// Engines by loop. Each engine is owned by its loop's sync hook, so it dies with the loop
// and an entry here expires even when a later loop reuses the address.
std::vector<std::pair<EventLoop*, std::weak_ptr<TweenEngine>>> g_engines;
}  // namespace

TweenEngine& TweenEngine::current() {
    EventLoop& loop = EventLoop::current();
    std::erase_if(g_engines, [](const auto& e) { return e.second.expired(); });
    for (auto& [l, engine] : g_engines)
        if (l == &loop) return *engine.lock();
    auto engine = std::make_shared<TweenEngine>(loop);
    loop.addSyncHook([engine] { engine->update(); });
    g_engines.emplace_back(&loop, engine);
    return *engine;
}

TweenEngine::TweenEngine(EventLoop& loop) : loop_(loop) {}

void TweenEngine::add(std::shared_ptr<Tween> tween) {
    for (auto& other : tweens_)
        if (other->target_ == tween->target_ && other->isActive()) other->yieldProperties(*tween);
    tweens_.push_back(std::move(tween));
    // Frames tick only while someone handles them; the sync hook before each frame does the work.
    if (!frameHandler_) frameHandler_ = loop_.addFrameHandler([] {});
}

void TweenEngine::update() {
    double now = loop_.now();
    std::vector<std::function<void()>> completions;
    // A snapshot: setters and the loop's error handler may start further tweens.
    auto tweens = tweens_;
    for (auto& t : tweens) {
        try {
            if (t->update(now) == Tween::Step::Completed && t->onComplete_) completions.push_back(t->onComplete_);
        } catch (...) {
            t->kill();
            loop_.reportError(std::current_exception());
        }
    }
    std::erase_if(tweens_, [](const auto& t) { return !t->isActive(); });
    for (auto& done : completions) {
        try {
            done();
        } catch (...) {
            loop_.reportError(std::current_exception());
        }
    }
    if (tweens_.empty() && frameHandler_) {
        loop_.removeFrameHandler(frameHandler_);
        frameHandler_ = 0;
    }
}

}  // namespace platform
