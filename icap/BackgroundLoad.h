// A load that runs aside, on a thread of its own, so that the thread that
// asks for it goes on at once: c-icap's master keeps replacing children and
// a child keeps its main loop while a reader stalls. One run at a time; a run
// asked for while one is under way runs once more after it, however many
// times it was asked.
//
// c-icap's master forks its children while a run may be under way. Each run
// returns what puts its result in force, and that part runs with forks held
// off, so a child never starts inside it (it takes c-icap's log and service
// locks and the list's own). The long part of a run, the wait for the reader
// and the build, holds nothing a child needs. A child starts with no thread
// and no run of its own, and knows whether its parent's run was under way:
// that run's result never reaches the child, which must run its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class CBackgroundLoad {
 public:
  using PutInForce = std::function<void()>;
  // run: one whole run, which reads aside and returns what puts its result in
  // force (nothing when there is nothing to put); that function is let go of
  // once forks may run again, so what it keeps (a list it replaced) is freed
  // outside the hold. interrupt: cuts a run under
  // way short, called from another thread by Stop. Neither may throw.
  CBackgroundLoad(std::function<PutInForce()> run, std::function<void()> interrupt);
  ~CBackgroundLoad();
  CBackgroundLoad(const CBackgroundLoad&) = delete;
  CBackgroundLoad& operator=(const CBackgroundLoad&) = delete;

  enum class ERequest {
    kStarted,        // a run starts now
    kQueued,         // a run is under way; one more follows it
    kAlreadyQueued,  // a run is under way and one more was already asked for
    kFailed,         // no thread could be started; nothing runs
  };
  ERequest Request();
  // Waits until no run is under way or asked for, at most timeout; true when so.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);
  // True in a process forked while a run of its parent was under way or asked for.
  bool ForkedDuringARun() const;
  // Ends the thread: a run asked for is dropped, the one under way is cut
  // short by interrupt, waited for, and puts nothing in force. A Request
  // afterwards starts a thread again.
  void Stop();

 private:
  struct SState;
  static void Work(CBackgroundLoad* self, SState* state);
  static void HoldForks();
  static void ReleaseForksInParent();
  static void ReleaseForksInChild();

  std::function<PutInForce()> m_run;
  std::function<void()> m_interrupt;
  std::unique_ptr<SState> m_state;
  CBackgroundLoad* m_pNext = nullptr;  // every instance of the process, for the fork handlers
};
