/*
 * Keeps the names of live temporary files in a static table of eight slots that guards and a
 * signal handler share. A guard claims a slot, creates its file under the name there, and frees
 * the slot on release or destruction. The handler unlinks whatever is still claimed, then lets the
 * signal end the process.
 */
#include "TempFileGuard.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kSlots = 8;

// Read by the signal handler, so plain buffers and atomic flags only.
struct CGuardedName {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
CGuardedName g_names[kSlots];

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndEnd(int signal) {
  for (CGuardedName& name : g_names) {
    if (name.used.load()) unlink(name.path);
  }
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigaction(signal, &standard, nullptr);
  // The signal is blocked while its handler runs, so this one stays pending and takes the default
  // action on return.
  raise(signal);
}

// Holds the ending signals off while a slot changes hands, so the handler
// sees either no name or a whole one.
class CEndingSignalsHeld {
 public:
  CEndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
  }
  // Restores the earlier mask instead of unblocking, so signals the caller had already blocked
  // stay blocked.
  ~CEndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
  CEndingSignalsHeld(const CEndingSignalsHeld&) = delete;
  CEndingSignalsHeld& operator=(const CEndingSignalsHeld&) = delete;

 private:
  sigset_t m_previous;
};

}  // namespace

void RemoveTempFilesOnSignals() {
  struct sigaction action = {};
  action.sa_handler = &RemoveAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

CTempFileGuard::CTempFileGuard(const std::string& pattern, int suffixLength) {
  if (pattern.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return;
  }
  CEndingSignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    // A failed exchange sets this to true, so each slot needs a fresh false.
    bool expected = false;
    CGuardedName& name = g_names[i];
    // Taken before the name is whole; the handler cannot run meanwhile.
    if (!name.used.compare_exchange_strong(expected, true)) continue;
    std::memcpy(name.path, pattern.c_str(), pattern.size() + 1);
    // Fills in the XXXXXX in place, so the slot holds the real name for the handler to unlink.
    m_fd = mkostemps(name.path, suffixLength, O_CLOEXEC);
    if (m_fd < 0) {
      const int code = errno;
      name.used.store(false);
      errno = code;
      return;
    }
    m_slot = i;
    m_name = name.path;
    return;
  }
  errno = EMFILE;
}

CTempFileGuard::~CTempFileGuard() {
  if (m_fd >= 0) close(m_fd);
  if (m_slot >= 0) {
    CEndingSignalsHeld held;
    // Unlinked before the slot is freed, since a new owner may overwrite the path.
    unlink(g_names[m_slot].path);
    g_names[m_slot].used.store(false);
  }
}

bool CTempFileGuard::Close() {
  int fd = m_fd;
  // Forgotten even if close fails, so the destructor cannot close the number again; the slot stays
  // claimed.
  m_fd = -1;
  return fd < 0 || close(fd) == 0;
}

void CTempFileGuard::Release() {
  if (m_slot < 0) return;
  CEndingSignalsHeld held;
  g_names[m_slot].used.store(false);
  m_slot = -1;
}
