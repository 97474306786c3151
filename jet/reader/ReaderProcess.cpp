#include "ReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "MdbRowSource.h"

namespace {

class CFd {
 public:
  explicit CFd(int fd = -1) : m_fd(fd) {}
  ~CFd() { Reset(); }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }
  void Reset() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// The reader's process: stopped and reaped however the parent leaves, so an
// exception while its rows come in leaves no zombie behind.
class CChildProcess {
 public:
  explicit CChildProcess(pid_t pid) : m_pid(pid) {}
  ~CChildProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      Wait();
    }
  }
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  void Kill() { kill(m_pid, SIGKILL); }
  int Wait() {
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
  }

 private:
  pid_t m_pid;
};

[[noreturn]] void RunChild(int fd, const std::string& path, const std::string& statement) {
  int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  // An empty part in MDBPATH makes libmdb search forever.
  unsetenv("MDBPATH");
  unsetenv("MDBICONV");
  alarm(600);  // a last guard should the parent vanish
  _exit(SendMdbRows(fd, path, statement));
}

}  // namespace

HRESULT RunReaderProcess(const std::string& path, const std::string& statement, int timeLimitMs,
                         std::vector<char>& output) {
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return E_FAIL;
  CFd readEnd(fds[0]);
  CFd writeEnd(fds[1]);
  pid_t pid = fork();
  if (pid < 0) return E_FAIL;
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], path, statement);
  }
  CChildProcess child(pid);
  writeEnd.Reset();

  bool timedOut = false;
  char buffer[65536];
  for (;;) {
    pollfd pfd = {readEnd.Get(), POLLIN, 0};
    int ready = poll(&pfd, 1, timeLimitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = true;
      break;
    }
    ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.insert(output.end(), buffer, buffer + n);
  }
  if (timedOut) child.Kill();
  const int status = child.Wait();
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != kReaderSent) {
    output.clear();
    return E_FAIL;
  }
  return S_OK;
}
