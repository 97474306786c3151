// Holds threads at a line until all of them are there, so their first calls
// overlap as closely as the scheduler allows.
#pragma once

#include <atomic>

class CStartLine {
 public:
  explicit CStartLine(int threads) : m_threads(threads) {}
  void Arrive() {
    ++m_arrived;
    while (m_arrived.load() < m_threads) {
    }
  }

 private:
  const int m_threads;
  std::atomic<int> m_arrived{0};
};
