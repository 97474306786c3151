#include "BackgroundLoad.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

struct CBackgroundLoad::SState {
  std::mutex lock;                // guards everything below
  std::condition_variable wake;   // to the thread: a run asked for, or stop
  std::condition_variable idle;   // from the thread: a run ended
  std::unique_ptr<std::thread> worker;
  bool asked = false;
  bool running = false;
  bool stopping = false;
  bool forkedDuringARun = false;
};

namespace {

// Held while a run's result is put in force and, by the fork handlers, for
// the length of a fork; it also guards the list of instances.
std::mutex g_forkGate;
CBackgroundLoad* g_instances = nullptr;
std::once_flag g_forkHandlers;

// The thread takes no signal: c-icap's signals stay with c-icap's threads.
class CAllSignalsBlocked {
 public:
  CAllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &m_saved);
  }
  ~CAllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
  CAllSignalsBlocked(const CAllSignalsBlocked&) = delete;
  CAllSignalsBlocked& operator=(const CAllSignalsBlocked&) = delete;

 private:
  sigset_t m_saved;
};

}  // namespace

CBackgroundLoad::CBackgroundLoad(std::function<PutInForce()> run, std::function<void()> interrupt)
    : m_run(std::move(run)), m_interrupt(std::move(interrupt)), m_state(new SState) {
  std::call_once(g_forkHandlers, [] { pthread_atfork(&HoldForks, &ReleaseForksInParent, &ReleaseForksInChild); });
  std::lock_guard<std::mutex> gate(g_forkGate);
  m_pNext = g_instances;
  g_instances = this;
}

CBackgroundLoad::~CBackgroundLoad() {
  Stop();
  std::lock_guard<std::mutex> gate(g_forkGate);
  for (CBackgroundLoad** p = &g_instances; *p != nullptr; p = &(*p)->m_pNext) {
    if (*p == this) {
      *p = m_pNext;
      break;
    }
  }
}

CBackgroundLoad::ERequest CBackgroundLoad::Request() {
  SState& s = *m_state;
  std::lock_guard<std::mutex> hold(s.lock);
  // Asked for and not yet started, the next run reads this request too.
  if (s.asked) return s.running ? ERequest::kAlreadyQueued : ERequest::kStarted;
  if (s.running) {
    s.asked = true;
    return ERequest::kQueued;
  }
  if (s.worker == nullptr) {
    try {
      CAllSignalsBlocked blocked;
      s.worker.reset(new std::thread(&CBackgroundLoad::Work, this, &s));
    } catch (...) {
      return ERequest::kFailed;
    }
  }
  s.asked = true;
  s.wake.notify_one();
  return ERequest::kStarted;
}

bool CBackgroundLoad::WaitUntilIdle(std::chrono::milliseconds timeout) {
  SState& s = *m_state;
  std::unique_lock<std::mutex> hold(s.lock);
  return s.idle.wait_for(hold, timeout, [&s] { return !s.running && !s.asked; });
}

bool CBackgroundLoad::ForkedDuringARun() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->forkedDuringARun;
}

void CBackgroundLoad::Stop() {
  SState& s = *m_state;
  std::unique_lock<std::mutex> hold(s.lock);
  if (s.worker == nullptr) return;
  s.stopping = true;
  s.asked = false;
  s.wake.notify_one();
  // A run may read more than once; each interrupt cuts the read under way short.
  while (s.running) {
    hold.unlock();
    m_interrupt();
    hold.lock();
    s.idle.wait_for(hold, std::chrono::milliseconds(100), [&s] { return !s.running; });
  }
  std::unique_ptr<std::thread> worker = std::move(s.worker);
  hold.unlock();
  worker->join();
  hold.lock();
  s.stopping = false;
  s.idle.notify_all();
}

void CBackgroundLoad::Work(CBackgroundLoad* self, SState* state) {
  std::unique_lock<std::mutex> hold(state->lock);
  for (;;) {
    state->wake.wait(hold, [state] { return state->asked || state->stopping; });
    if (state->stopping) return;
    state->asked = false;
    state->running = true;
    hold.unlock();
    PutInForce put;
    try {
      put = self->m_run();
    } catch (...) {
      put = nullptr;
    }
    hold.lock();
    // A run that Stop cut short has no result to put in force.
    if (put && !state->stopping) {
      hold.unlock();
      {
        std::lock_guard<std::mutex> gate(g_forkGate);
        try {
          put();
        } catch (...) {
        }
      }
      put = nullptr;
      hold.lock();
    }
    state->running = false;
    state->idle.notify_all();
  }
}

void CBackgroundLoad::HoldForks() {
  g_forkGate.lock();
  for (CBackgroundLoad* p = g_instances; p != nullptr; p = p->m_pNext) p->m_state->lock.lock();
}

void CBackgroundLoad::ReleaseForksInParent() {
  for (CBackgroundLoad* p = g_instances; p != nullptr; p = p->m_pNext) p->m_state->lock.unlock();
  g_forkGate.unlock();
}

void CBackgroundLoad::ReleaseForksInChild() {
  for (CBackgroundLoad* p = g_instances; p != nullptr; p = p->m_pNext) {
    // The thread stayed in the parent. Its state here, with a lock held for
    // the fork, condition variables that count its waits and its thread
    // object, is left untouched; the child starts from a fresh one.
    SState* inherited = p->m_state.get();
    const bool underWay = inherited->running || inherited->asked;
    SState* fresh = new (std::nothrow) SState;
    if (fresh == nullptr) {
      // Out of memory in a fork: the inherited state, as fresh as it can be made.
      static_cast<void>(inherited->worker.release());
      inherited->running = inherited->asked = false;
      inherited->forkedDuringARun = underWay;
      inherited->lock.unlock();
      continue;
    }
    fresh->forkedDuringARun = underWay;
    static_cast<void>(p->m_state.release());
    p->m_state.reset(fresh);
  }
  g_forkGate.unlock();
}
