#include "MappedWindow.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#endif

#ifndef _WIN32
namespace {

// The copy this thread is making out of a mapping: a fault inside it returns
// to resume instead of ending the process.
struct GuardedCopy {
  sigjmp_buf resume;
  const char* begin;
  const char* end;
  volatile sig_atomic_t active;
};

thread_local GuardedCopy g_copy;
struct sigaction g_previousBusAction;

void OnBusError(int signal, siginfo_t* info, void*) {
  GuardedCopy& copy = g_copy;
  const char* address = static_cast<const char*>(info->si_addr);
  if (copy.active && address >= copy.begin && address < copy.end) {
    copy.active = 0;
    siglongjmp(copy.resume, 1);
  }
  // Not a fault of ours: as if this handler had never been there. A faulting
  // access runs again and meets the old action; a sent signal is sent again.
  sigaction(SIGBUS, &g_previousBusAction, nullptr);
  if (info->si_code <= 0) raise(signal);
}

bool GuardAgainstBusErrors() {
  static const bool guarded = [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    // The copy leaves the handler by a jump that restores no signal mask, so
    // the handler must not block the next fault.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
  }();
  return guarded;
}

}  // namespace

bool CMappedWindow::Map(int fd, uint64_t offset, size_t size) {
  Unmap();
  if (size == 0) {
    errno = EINVAL;
    return false;
  }
  if (!GuardAgainstBusErrors()) return false;
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t base = offset - offset % page;
  const size_t lead = static_cast<size_t>(offset - base);
  // Populated at once: one call maps the whole window, not a fault per page.
  void* mapping = mmap(nullptr, lead + size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd,
                       static_cast<off_t>(base));
  if (mapping == MAP_FAILED) return false;
  madvise(mapping, lead + size, MADV_SEQUENTIAL);
  m_mapping = mapping;
  m_mappedSize = lead + size;
  m_data = static_cast<const char*>(mapping) + lead;
  m_size = size;
  return true;
}

void CMappedWindow::Unmap() {
  if (m_mapping != nullptr) munmap(m_mapping, m_mappedSize);
  m_mapping = nullptr;
  m_data = nullptr;
  m_mappedSize = m_size = 0;
}

bool CMappedWindow::CopyOut(size_t at, void* to, size_t size) const {
  GuardedCopy& copy = g_copy;
  copy.begin = m_data + at;
  copy.end = copy.begin + size;
  if (sigsetjmp(copy.resume, 0) != 0) return false;
  copy.active = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, m_data + at, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy.active = 0;
  return true;
}

#else

bool CMappedWindow::Map(int, uint64_t, size_t) {
  errno = ENOSYS;
  return false;
}

void CMappedWindow::Unmap() {}

bool CMappedWindow::CopyOut(size_t, void*, size_t) const { return false; }

#endif
