/*
 * Replaces the ordinary global new and delete operators with malloc and free behind atomic
 * counters. The new forms meet in Allocate, which numbers requests while armed and refuses the one
 * picked by Reset; the delete forms meet in Free. The live count moves whether armed or not, so a
 * block taken while armed can be freed after disarming and still balance.
 */
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_count{0};
std::atomic<size_t> g_failAt{0};
std::atomic<bool> g_failed{false};
std::atomic<long> g_live{0};

void* Allocate(size_t size) {
  if (g_armed.load()) {
    // Numbers start at 1, so a g_failAt of 0 matches none.
    const size_t n = ++g_count;
    if (n == g_failAt.load()) {
      g_failed = true;
      return nullptr;
    }
  }
  // malloc(0) may return null, which would pass for a failed allocation.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++g_live;
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  --g_live;
  std::free(p);
}

}  // namespace

namespace failing_allocator {

void Arm(bool armed) { g_armed = armed; }
void Reset(size_t failAt) {
  g_count = 0;
  g_failAt = failAt;
  g_failed = false;
}
size_t Count() { return g_count; }
bool Failed() { return g_failed; }
long Live() { return g_live; }

}  // namespace failing_allocator

void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
