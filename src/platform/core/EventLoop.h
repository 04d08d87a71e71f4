#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace platform {

// The single-threaded event loop everything runs on: one-shot delays, frame ticks, work
// posted to the next turn and network readiness through Asio. The real clock drives the
// application; the manual clock lets tests step time exactly with advance().
class EventLoop {
public:
    enum class ClockKind { Real, Manual };
    using TaskId = std::uint64_t;
    using Task = std::function<void()>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    // The newest living loop becomes the current one; destroying it restores the previous.
    explicit EventLoop(ClockKind kind = ClockKind::Real);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    static EventLoop& current();
    static EventLoop* currentOrNull();

    ClockKind clockKind() const { return kind_; }
    // Milliseconds since the loop started.
    double now() const;

    TaskId setTimeout(Task task, double delayMs);
    void clearTimeout(TaskId id);
    // Runs `task` on a later turn, never inside the caller.
    void post(Task task);

    // Frame ticks: every handler runs once per frame, at multiples of 1000 / frameRate ms.
    void setFrameRate(double fps);
    double frameRate() const { return frameRate_; }
    TaskId addFrameHandler(Task handler);
    void removeFrameHandler(TaskId id);
    std::uint64_t frameCount() const { return frameCount_; }

    // Runs after every manual advance() and before every frame's handlers, so that values
    // derived from the clock (tweens) are exact at any time a test looks.
    TaskId addSyncHook(Task hook);
    void removeSyncHook(TaskId id);

    asio::io_context& io() { return io_; }

    // Manual clock: runs everything that falls due within `ms`, in time order.
    void advance(double ms);
    // Real clock: runs until stop(); sleeps between work.
    void run();
    // Real clock: one turn, waiting at most `maxWaitMs` for something to do.
    void runOnce(double maxWaitMs);
    // Real clock: runs until `done` returns true or `timeoutMs` passed; returns done().
    bool runUntil(const std::function<bool()>& done, double timeoutMs);
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

    // Errors thrown by tasks and listeners end up here; the default prints them and goes on.
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    void reportError(std::exception_ptr e);

private:
    static constexpr std::size_t kMaxNetworkHandlersPerTurn = 256;
    static constexpr double kNetworkSliceMs = 5;

    struct Timed {
        double due;
        TaskId id;
    };
    void runTask(const Task& t);
    void runPosted();
    void runSyncHooks();
    // The earliest timeout or frame due at or before `limit`, if any.
    std::optional<double> nextDue() const;
    bool runOneDue(double limit);
    void runFrame();

    ClockKind kind_;
    double manualNow_ = 0;
    std::int64_t startNs_ = 0;
    EventLoop* previous_ = nullptr;
    bool stopped_ = false;

    TaskId nextId_ = 1;
    std::multimap<std::pair<double, TaskId>, Task> timeouts_;
    std::map<TaskId, std::pair<double, TaskId>> timeoutKeys_;
    std::deque<Task> posted_;

    double frameRate_ = 51;
    double nextFrame_ = 0;
    std::uint64_t frameCount_ = 0;
    std::map<TaskId, Task> frameHandlers_;
    std::map<TaskId, Task> syncHooks_;

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    ErrorHandler errorHandler_;
};

inline EventLoop::TaskId setTimeout(EventLoop::Task task, double delayMs) {
    return EventLoop::current().setTimeout(std::move(task), delayMs);
}
inline void clearTimeout(EventLoop::TaskId id) { EventLoop::current().clearTimeout(id); }

}  // namespace platform
