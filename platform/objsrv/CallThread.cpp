/*
 * Runs posted jobs one at a time, in posting order, on a single thread. No lock is held during a
 * job, so post and stop stay responsive while a long job runs. Stopping drops queued jobs, and the
 * thread sets ended_ as its loop exits, which is what stopWithin waits for.
 */
#include "platform/objsrv/CallThread.h"

namespace sigvale::platform::objsrv {

// thread_ is the last field, so the mutex, condition variable and queue exist before loop starts.
CallThread::CallThread() : thread_([this] { loop(); }) {}

CallThread::~CallThread() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    jobs_.clear();
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CallThread::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

bool CallThread::stopWithin(std::chrono::milliseconds limit) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock<std::mutex> lock(mu_);
  stopping_ = true;
  dropped.swap(jobs_);
  cv_.notify_all();
  const bool ended = cv_.wait_for(lock, limit, [this] { return ended_; });
  lock.unlock();
  dropped.clear();  // outside the lock: a job may own a session whose release takes locks
  return ended;
}

void CallThread::loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    // Destroys the job's captures before relocking, keeping them outside the lock for the same
    // reason as in stopWithin.
    job = nullptr;
    lock.lock();
  }
  ended_ = true;
  cv_.notify_all();
}

}  // namespace sigvale::platform::objsrv
