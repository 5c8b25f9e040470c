#pragma once
// The server's call thread (its single apartment): object calls run here one at a time, so that
// the I/O thread keeps accepting, refusing and answering signals while a long call runs.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sigvale::platform::objsrv {

class CallThread {
 public:
  CallThread();
  // Joins the thread; a call still running is waited for (see stopWithin).
  ~CallThread();
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Queues a job; jobs run in order. Ignored once stopping.
  void post(std::function<void()> job);

  // Drops the jobs not started yet and lets the thread end. True when it ended within `limit`;
  // false when a call is still running (the process can only end without waiting for it).
  bool stopWithin(std::chrono::milliseconds limit);

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace sigvale::platform::objsrv
