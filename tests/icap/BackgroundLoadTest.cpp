// The load aside with a run the test holds and lets go: requests that return
// at once and coalesce, a stop that cuts a run short, and forks as c-icap's
// master makes them, in the middle of a run and of putting its result in
// force. The run uses atomics only: a child must not meet a lock or a
// condition variable that a thread of its parent held.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "BackgroundLoad.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs held until let go or interrupted, in the process that holds them only.
class CHeldRuns {
 public:
  CBackgroundLoad::PutInForce Run() {
    m_started.fetch_add(1);
    while (m_held.load() && getpid() == m_holder && !m_interrupted.load()) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    m_interrupted.store(false);
    return [this] { m_put.fetch_add(1); };
  }
  void Interrupt() { m_interrupted.store(true); }
  void Hold() { m_held.store(true); }
  void LetGo() { m_held.store(false); }
  bool WaitStarted(int count) const {
    const auto until = steady_clock::now() + std::chrono::seconds(10);
    while (m_started.load() < count && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    return m_started.load() >= count;
  }
  int Started() const { return m_started.load(); }
  int Put() const { return m_put.load(); }

 private:
  const pid_t m_holder = getpid();
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_interrupted{false};
  std::atomic<int> m_started{0};
  std::atomic<int> m_put{0};
};

class BackgroundLoadTest : public ::testing::Test {
 protected:
  CHeldRuns m_runs;
  CBackgroundLoad m_load{[this] { return m_runs.Run(); }, [this] { m_runs.Interrupt(); }};
};

// The exit status of a child that checks what it inherited: 0 when it holds.
int InChild(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) _exit(check() ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr milliseconds kLongEnough{10000};

TEST_F(BackgroundLoadTest, ARequestReturnsAtOnceAndThoseDuringARunMakeOneMore) {
  m_runs.Hold();
  EXPECT_EQ(CBackgroundLoad::ERequest::kStarted, m_load.Request());
  ASSERT_TRUE(m_runs.WaitStarted(1));
  EXPECT_EQ(CBackgroundLoad::ERequest::kQueued, m_load.Request());
  EXPECT_EQ(CBackgroundLoad::ERequest::kAlreadyQueued, m_load.Request());
  EXPECT_EQ(CBackgroundLoad::ERequest::kAlreadyQueued, m_load.Request());
  EXPECT_FALSE(m_load.WaitUntilIdle(milliseconds(50)));
  EXPECT_EQ(0, m_runs.Put());

  m_runs.LetGo();
  ASSERT_TRUE(m_load.WaitUntilIdle(kLongEnough));
  EXPECT_EQ(2, m_runs.Started());
  EXPECT_EQ(2, m_runs.Put());
}

TEST_F(BackgroundLoadTest, StopCutsTheRunShortDropsTheOneAskedForAndPutsNothingInForce) {
  m_runs.Hold();
  m_load.Request();
  ASSERT_TRUE(m_runs.WaitStarted(1));
  m_load.Request();
  m_load.Stop();  // never returns if the run is not interrupted
  EXPECT_EQ(1, m_runs.Started());
  EXPECT_EQ(0, m_runs.Put());

  // Stopped is not dead: a later request starts a thread again.
  m_runs.LetGo();
  EXPECT_EQ(CBackgroundLoad::ERequest::kStarted, m_load.Request());
  ASSERT_TRUE(m_load.WaitUntilIdle(kLongEnough));
  EXPECT_EQ(1, m_runs.Put());
}

#ifndef __SANITIZE_THREAD__
TEST_F(BackgroundLoadTest, AChildForkedDuringARunRunsItsOwn) {
  EXPECT_EQ(0, InChild([this] { return !m_load.ForkedDuringARun(); })) << "forked with no run under way";

  m_runs.Hold();
  m_load.Request();
  ASSERT_TRUE(m_runs.WaitStarted(1));
  // The parent's run and its thread stay in the parent; the child's first
  // request starts a run of its own, which ends.
  EXPECT_EQ(0, InChild([this] {
              return m_load.ForkedDuringARun() && m_load.Request() == CBackgroundLoad::ERequest::kStarted &&
                     m_load.WaitUntilIdle(kLongEnough) && m_runs.Put() == 1;
            }));
  EXPECT_FALSE(m_load.ForkedDuringARun());
  EXPECT_EQ(0, m_runs.Put());
  m_runs.LetGo();
  ASSERT_TRUE(m_load.WaitUntilIdle(kLongEnough));
  EXPECT_EQ(1, m_runs.Put());
}

TEST(BackgroundLoad, AForkWaitsUntilTheResultIsPutInForce) {
  std::atomic<bool> putting{false};
  std::atomic<bool> put{false};
  CBackgroundLoad load(
      [&]() -> CBackgroundLoad::PutInForce {
        return [&] {
          putting.store(true);
          std::this_thread::sleep_for(milliseconds(200));
          put.store(true);
        };
      },
      [] {});
  load.Request();
  while (!putting.load()) std::this_thread::sleep_for(milliseconds(1));
  // A child that started in the middle would see half of it.
  EXPECT_EQ(0, InChild([&] { return put.load(); }));
  EXPECT_TRUE(load.WaitUntilIdle(kLongEnough));
}
#endif  // ThreadSanitizer lets no child of a threaded process start a thread

}  // namespace
