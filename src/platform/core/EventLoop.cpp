/*
 * Runs timeouts, frame ticks, posted tasks and Asio handlers on one thread under either a real or
 * a manual clock. Timeouts sit in a multimap keyed by (due time, id), and timeoutKeys_ maps each
 * id back to its key so clearTimeout() can find it. One counter hands out ids for timeouts, frame
 * handlers and sync hooks alike. runOneDue() runs whichever of the earliest timeout and the next
 * frame is due first; advance() repeats it up to a target time, and runOnce() does one real-time
 * turn and then sleeps in Asio until the next due time. Every task goes through runTask(), so an
 * exception reaches the error handler instead of leaving the loop.
 */
#include "platform/core/EventLoop.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace platform {

namespace {
// The innermost living loop; each loop remembers in previous_ the one it replaced.
EventLoop* g_current = nullptr;

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

EventLoop::EventLoop(ClockKind kind)
    : kind_(kind), startNs_(monotonicNs()), previous_(g_current), work_(asio::make_work_guard(io_)) {
    g_current = this;
    // The first frame falls one interval after time 0; at the default 51 fps that is about 19.6
    // ms.
    nextFrame_ = 1000.0 / frameRate_;
    errorHandler_ = [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            std::cerr << "tavolex: uncaught error: " << ex.what() << '\n';
        } catch (...) {
            std::cerr << "tavolex: uncaught error\n";
        }
    };
}

EventLoop::~EventLoop() {
    work_.reset();
    // The previous loop is restored only when this loop is current; a loop destroyed out of order
    // leaves g_current alone.
    if (g_current == this) g_current = previous_;
}

EventLoop& EventLoop::current() {
    if (!g_current) throw std::logic_error("no event loop");
    return *g_current;
}

EventLoop* EventLoop::currentOrNull() { return g_current; }

double EventLoop::now() const {
    if (kind_ == ClockKind::Manual) return manualNow_;
    // Nanoseconds since construction, as fractional milliseconds.
    return double(monotonicNs() - startNs_) / 1e6;
}

EventLoop::TaskId EventLoop::setTimeout(Task task, double delayMs) {
    TaskId id = nextId_++;
    // A negative delay counts as 0. The id in the key orders equal due times, so timeouts set for
    // the same moment run in the order they were set.
    auto key = std::make_pair(now() + std::max(0.0, delayMs), id);
    timeouts_.emplace(key, std::move(task));
    timeoutKeys_.emplace(id, key);
    return id;
}

void EventLoop::clearTimeout(TaskId id) {
    auto it = timeoutKeys_.find(id);
    if (it == timeoutKeys_.end()) return;
    timeouts_.erase(it->second);
    timeoutKeys_.erase(it);
}

void EventLoop::post(Task task) { posted_.push_back(std::move(task)); }

void EventLoop::setFrameRate(double fps) {
    if (fps <= 0) throw std::invalid_argument("frame rate must be positive");
    frameRate_ = fps;
    // The next frame comes one new interval from now, not on the old schedule.
    nextFrame_ = now() + 1000.0 / fps;
}

EventLoop::TaskId EventLoop::addFrameHandler(Task handler) {
    TaskId id = nextId_++;
    frameHandlers_.emplace(id, std::move(handler));
    return id;
}

void EventLoop::removeFrameHandler(TaskId id) { frameHandlers_.erase(id); }

EventLoop::TaskId EventLoop::addSyncHook(Task hook) {
    TaskId id = nextId_++;
    syncHooks_.emplace(id, std::move(hook));
    return id;
}

void EventLoop::removeSyncHook(TaskId id) { syncHooks_.erase(id); }

void EventLoop::reportError(std::exception_ptr e) {
    if (errorHandler_) errorHandler_(e);
}

void EventLoop::runTask(const Task& t) {
    try {
        t();
    } catch (...) {
        reportError(std::current_exception());
    }
}

void EventLoop::runPosted() {
    // Work posted while this batch runs waits for the next turn.
    std::deque<Task> batch;
    batch.swap(posted_);
    for (auto& t : batch) runTask(t);
}

void EventLoop::runSyncHooks() {
    std::vector<Task> hooks;
    // Copied first so a hook may add or remove hooks; a hook removed by an earlier one still runs
    // in this round.
    for (auto& [id, h] : syncHooks_) hooks.push_back(h);
    for (auto& h : hooks) runTask(h);
}

std::optional<double> EventLoop::nextDue() const {
    std::optional<double> due;
    if (!timeouts_.empty()) due = timeouts_.begin()->first.first;
    if (!frameHandlers_.empty() && (!due || nextFrame_ < *due)) due = nextFrame_;
    return due;
}

void EventLoop::runFrame() {
    ++frameCount_;
    runSyncHooks();
    // Handlers are copied but checked against the map before each runs, so one removed earlier in
    // the same frame is skipped, and one added first runs in the next frame.
    std::vector<std::pair<TaskId, Task>> handlers(frameHandlers_.begin(), frameHandlers_.end());
    for (auto& [id, h] : handlers)
        if (frameHandlers_.count(id)) runTask(h);
}

bool EventLoop::runOneDue(double limit) {
    // On a tie, the timeout runs before the frame.
    bool timeoutFirst = !timeouts_.empty() &&
                        (frameHandlers_.empty() || timeouts_.begin()->first.first <= nextFrame_);
    if (timeoutFirst) {
        auto it = timeouts_.begin();
        if (it->first.first > limit) return false;
        // The manual clock moves forward to the due time, never back, so now() inside the task
        // reads that time.
        if (kind_ == ClockKind::Manual) manualNow_ = std::max(manualNow_, it->first.first);
        Task t = std::move(it->second);
        // The timeout is removed from both maps before it runs, so clearing its own id inside the
        // task finds nothing, and the task may set new timeouts.
        timeoutKeys_.erase(it->first.second);
        timeouts_.erase(it);
        runTask(t);
        return true;
    }
    if (frameHandlers_.empty() || nextFrame_ > limit) return false;
    if (kind_ == ClockKind::Manual) manualNow_ = std::max(manualNow_, nextFrame_);
    double interval = 1000.0 / frameRate_;
    nextFrame_ += interval;
    // A late real-time loop skips frames rather than catching up in a burst.
    if (kind_ == ClockKind::Real && nextFrame_ < now()) nextFrame_ = now() + interval;
    runFrame();
    return true;
}

void EventLoop::advance(double ms) {
    if (kind_ != ClockKind::Manual) throw std::logic_error("advance() needs the manual clock");
    double target = manualNow_ + std::max(0.0, ms);
    for (;;) {
        runPosted();
        io_.poll();
        io_.restart();
        // Posted work is drained before any timer runs, so tasks posted by handlers or by other
        // tasks run at the current instant.
        if (!posted_.empty()) continue;
        if (!runOneDue(target)) break;
    }
    // The clock ends exactly on the target, even when nothing fell due there.
    manualNow_ = target;
    runPosted();
    // Sync hooks see the final time.
    runSyncHooks();
}

void EventLoop::runOnce(double maxWaitMs) {
    runPosted();
    // A bounded share of network work per turn, in handlers and in time: peers that never
    // stop sending must not hold up timers and frames.
    std::size_t handled = 0;
    const double sliceEnd = now() + kNetworkSliceMs;
    // Stops after 256 handlers or about 5 ms, whichever comes first; time is checked after each
    // handler, so one ready handler always runs.
    while (handled < kMaxNetworkHandlersPerTurn && io_.poll_one()) {
        ++handled;
        if (now() >= sliceEnd) break;
    }
    io_.restart();
    double t = now();
    // t is read once, so work that falls due while these run waits for the next turn.
    while (runOneDue(t)) {
    }
    runPosted();
    // Network work often brings more right behind it: look again before sleeping.
    if (handled > 0 || !posted_.empty() || stopped_) return;
    double wait = maxWaitMs;
    // The sleep lasts no longer than the time to the earliest timeout or frame; a due time already
    // past gives a wait of zero or less, and no sleep.
    if (auto due = nextDue()) wait = std::min(wait, *due - now());
    if (wait > 0) {
        // Asio returns early when a network handler becomes ready; that handler runs inside this
        // call.
        io_.run_one_for(std::chrono::microseconds(static_cast<std::int64_t>(wait * 1000)));
        io_.restart();
    }
}

void EventLoop::run() {
    stopped_ = false;
    while (!stopped_) runOnce(1000);
}

bool EventLoop::runUntil(const std::function<bool()>& done, double timeoutMs) {
    if (kind_ == ClockKind::Manual) {
        // Under the manual clock the time advances 1 ms per step, and done() is checked between
        // steps.
        double end = now() + timeoutMs;
        while (!done() && now() < end) advance(1);
        return done();
    }
    double end = now() + timeoutMs;
    while (!done() && now() < end && !stopped_) runOnce(std::min(10.0, end - now()));
    return done();
}

}  // namespace platform
