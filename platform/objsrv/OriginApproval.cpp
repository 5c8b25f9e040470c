/*
 * Queues each unknown origin once, asks about it on a detached thread running State::loop, and
 * hands that one answer to every callback gathered for the origin in the meantime. State is shared
 * between the object and the thread, so the thread can outlive the object; the destructor only
 * sets stopping and drops the waiting callbacks. Denied origins are kept in denied, while allowed
 * ones are handed to approveOrigin.
 */
#include "platform/objsrv/OriginApproval.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/dialog/Pinentry.h"
#include "platform/objsrv/ApprovedOrigins.h"

namespace sigvale::platform::objsrv {

struct OriginApproval::State {
  std::string serverName;
  std::string program;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> queue;                                    // origins to ask about
  // An entry exists only while its origin is queued or on screen; this is how ask knows to queue
  // an origin just once.
  std::map<std::string, std::vector<std::function<void(bool)>>> waiting;
  std::set<std::string> denied;
  bool stopping = false;

  void loop() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      const std::string origin = queue.front();
      queue.pop_front();
      // The lock is released during the dialog, so ask can keep queueing and the destructor is not
      // held up.
      lock.unlock();
      dialog::ConfirmRequest q;
      q.program = program;
      q.title = serverName;
      q.description = "The page " + origin + " asks to use your certificates and keys through " + serverName +
                      ".\n\nAllow only pages you trust.";
      q.okLabel = "Allow";
      q.cancelLabel = "Deny";
      // An Allow counts only if approveOrigin also succeeds; otherwise the origin is treated as
      // denied.
      const bool allowed = dialog::askConfirm(q) && approveOrigin(origin);
      lock.lock();
      if (stopping) return;
      if (!allowed) denied.insert(origin);
      // Under the lock: the owner cannot go away while the answers are handed out.
      auto callbacks = std::move(waiting[origin]);
      waiting.erase(origin);
      for (auto& cb : callbacks) cb(allowed);
    }
  }
};

OriginApproval::OriginApproval(std::string serverName, std::string program) : state_(std::make_shared<State>()) {
  state_->serverName = std::move(serverName);
  state_->program = std::move(program);
  if (!state_->program.empty()) {
    std::thread([s = state_] { s->loop(); }).detach();
  }
}

OriginApproval::~OriginApproval() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->stopping = true;
  state_->waiting.clear();
  state_->cv.notify_all();
}

void OriginApproval::ask(const std::string& origin, std::function<void(bool)> done) {
  std::unique_lock<std::mutex> lock(state_->mu);
  if (state_->program.empty() || state_->stopping || state_->denied.count(origin) != 0 || !isWellFormedOrigin(origin)) {
    lock.unlock();
    done(false);
    return;
  }
  auto& list = state_->waiting[origin];
  list.push_back(std::move(done));
  // Only the first caller for an origin queues it; later callers wait for the same answer.
  if (list.size() == 1) {
    state_->queue.push_back(origin);
    state_->cv.notify_all();
  }
}

}  // namespace sigvale::platform::objsrv
