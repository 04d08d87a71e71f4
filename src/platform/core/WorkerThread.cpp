/*
 * Runs jobs in order on one background thread and delivers each job's result task, or its
 * exception, to the event loop by posting to the loop's io_context. The worker object, the thread
 * and each posted completion all share the Shared block, so a completion that runs after the
 * worker is destroyed still finds the open flag and returns.
 */
#include "platform/core/WorkerThread.h"

#include <asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

struct WorkerThread::Shared {
    explicit Shared(EventLoop& l) : loop(l) {}
    EventLoop& loop;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    // Read and written on the loop's thread only; tasks of a destroyed worker do not run.
    std::atomic<bool> open{true};
};

WorkerThread::WorkerThread(EventLoop& loop)
    : shared_(std::make_shared<Shared>(loop)), thread_([shared = shared_] { work(shared); }) {}

WorkerThread::~WorkerThread() {
    // Cleared first so that completions already posted to the loop do nothing.
    shared_->open = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        // Jobs that have not started are dropped.
        shared_->jobs.clear();
    }
    shared_->wake.notify_one();
    thread_.join();
}

void WorkerThread::run(Job job) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

void WorkerThread::work(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            // Stopping takes precedence over queued jobs.
            if (shared->stopping) return;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        EventLoop::Task done;
        std::exception_ptr error;
        try {
            // The job runs without the lock held, so run() can queue more meanwhile.
            done = job();
        } catch (...) {
            error = std::current_exception();
        }
        // A job that returns an empty task and throws nothing posts nothing to the loop.
        if (!done && !error) continue;
        // The destructor joins this thread, so the loop (and its io_context) is still alive here.
        asio::post(shared->loop.io(), [shared, done = std::move(done), error] {
            if (!shared->open) return;
            // A failed job's error is reported and no task runs.
            if (error) return shared->loop.reportError(error);
            try {
                done();
            } catch (...) {
                shared->loop.reportError(std::current_exception());
            }
        });
    }
}

}  // namespace platform
