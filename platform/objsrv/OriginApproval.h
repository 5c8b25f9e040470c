#pragma once
// Asks the user, through the PIN dialog program (pinentry's CONFIRM), whether a page origin that
// is not on the approved list may use the server. One question at a time on a thread of its
// own, one question per origin: callers asking about an origin already being asked wait for that
// answer; a "Deny" holds for the rest of the process; an "Allow" is stored in the approved list.
#include <functional>
#include <memory>
#include <string>

namespace sigvale::platform::objsrv {

class OriginApproval {
 public:
  // `program` empty: nobody can be asked, every unknown origin is refused.
  OriginApproval(std::string serverName, std::string program);
  // Later answers are dropped; a question still on screen is left to end by itself.
  ~OriginApproval();
  OriginApproval(const OriginApproval&) = delete;
  OriginApproval& operator=(const OriginApproval&) = delete;

  // `done(allowed)` runs on the question thread (or at once, on the caller's thread, when the
  // answer is known already); keep it short, e.g. post to the caller's own thread.
  void ask(const std::string& origin, std::function<void(bool)> done);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace sigvale::platform::objsrv
