#pragma once

#include "platform/core/EventLoop.h"

#include <functional>
#include <memory>
#include <thread>

namespace platform {

// One background thread for work that may block on a file (tag scans, audio decoding, folder
// listings), so that the event loop never waits for it. Jobs run in the order given; each
// returns the task that finishes it on the loop, which runs on a later turn. The loop must
// outlive the worker.
class WorkerThread {
public:
    // Runs on the worker thread; the returned task (may be empty) runs on the loop.
    using Job = std::function<EventLoop::Task()>;

    explicit WorkerThread(EventLoop& loop = EventLoop::current());
    // Drops the jobs not yet started and waits for the running one, whose task is dropped.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void run(Job job);

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace platform
