#include "ReaderProgram.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "MdbRowSource.h"
#include "RowWire.h"

namespace {

bool ParseNumber(const char* text, long long& out) {
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && *end == '\0' && out > 0;
}

// Whatever the host had set up stays with the host.
void LeaveTheHostBehind() {
  close_range(3, ~0U, 0);
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// SIGALRM, at its default, ends the process when the deadline passes.
void SetDeadline(long long milliseconds) {
  itimerval timer = {};
  timer.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

int RunMdbReaderProgram(int argc, char** argv) noexcept {
  try {
    LeaveTheHostBehind();
    long long hostPid = 0, deadlineMs = 0;
    if (argc != 5 || !ParseNumber(argv[1], hostPid) || !ParseNumber(argv[2], deadlineMs)) return kReaderFailed;
    // Ends with the host: at once when it dies from now on, and here should
    // it have died before this call.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != static_cast<pid_t>(hostPid)) return kReaderHostGone;
    SetDeadline(deadlineMs);
    // An empty part in MDBPATH makes libmdb search forever.
    unsetenv("MDBPATH");
    unsetenv("MDBICONV");
    return SendMdbRows(STDOUT_FILENO, argv[3], argv[4]);
  } catch (...) {
    return kReaderFailed;
  }
}
