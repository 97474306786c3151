// Native stand-ins for critical sections and interlocked counters, on the
// standard library and the compiler's atomic builtins.
#pragma once

#include <mutex>

#include "WinTypes.h"

// Re-entrant like the platform's; the mutex lives from Initialize to Delete.
struct CRITICAL_SECTION {
  std::recursive_mutex* mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

inline void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->mutex = new std::recursive_mutex; }
inline void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete cs->mutex;
  cs->mutex = nullptr;
}
inline void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->mutex->lock(); }
inline void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->mutex->unlock(); }

inline LONG InterlockedIncrement(LONG volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
