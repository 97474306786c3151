#include "ReaderProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "RowWire.h"

namespace {

const char kProgramName[] = "corvane-mdb-reader";
// The reader's own deadline comes a little after the host's, so the host's
// is the one that normally acts and reaps.
constexpr int kReaderGraceMs = 1000;

// Moved on by StopReaderProcesses; a wait that sees it move gives up. No
// lock: a host may fork while a thread waits here.
std::atomic<unsigned> g_stops{0};
constexpr int kStopCheckMs = 100;

// why, with the system's words for code; false, for a failed step.
bool Failed(const std::string& what, int code, std::string& why) {
  why = what + ": " + std::strerror(code);
  return false;
}

HRESULT Fail(const std::string& what, int code, std::string& why) {
  Failed(what, code, why);
  return E_FAIL;
}

// "30 s", or "500 ms" for a limit under a second or not a whole one.
std::string Duration(int milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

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

class CSpawnActions {
 public:
  CSpawnActions() { m_bReady = posix_spawn_file_actions_init(&m_actions) == 0; }
  ~CSpawnActions() {
    if (m_bReady) posix_spawn_file_actions_destroy(&m_actions);
  }
  CSpawnActions(const CSpawnActions&) = delete;
  CSpawnActions& operator=(const CSpawnActions&) = delete;
  // Standard output is the pipe, the other two /dev/null, nothing else open.
  bool Prepare(int pipeWrite) {
    return m_bReady && posix_spawn_file_actions_adddup2(&m_actions, pipeWrite, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1) == 0;
  }
  const posix_spawn_file_actions_t* Get() const { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
  bool m_bReady = false;
};

class CSpawnAttributes {
 public:
  CSpawnAttributes() { m_bReady = posix_spawnattr_init(&m_attributes) == 0; }
  ~CSpawnAttributes() {
    if (m_bReady) posix_spawnattr_destroy(&m_attributes);
  }
  CSpawnAttributes(const CSpawnAttributes&) = delete;
  CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;
  // Every signal at its default and none blocked, whatever the host set.
  bool Prepare() {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    return m_bReady && posix_spawnattr_setsigdefault(&m_attributes, &all) == 0 &&
           posix_spawnattr_setsigmask(&m_attributes, &none) == 0 &&
           posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  }
  const posix_spawnattr_t* Get() const { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes;
  bool m_bReady = false;
};

// The reader's process: killed and reaped however the host leaves, so an
// exception while its rows come in leaves no process behind.
class CReaderChild {
 public:
  explicit CReaderChild(pid_t pid) : m_pid(pid) {}
  ~CReaderChild() {
    if (m_pid > 0) {
      Kill();
      Wait();
    }
  }
  CReaderChild(const CReaderChild&) = delete;
  CReaderChild& operator=(const CReaderChild&) = delete;
  void Kill() { kill(m_pid, SIGKILL); }
  // The exit status, or -1 when the host has no status to give (it reaps its
  // children itself, or ignores SIGCHLD).
  int Wait() {
    int status = 0;
    pid_t got;
    while ((got = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (got < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }

 private:
  pid_t m_pid;
};

// The reader's answer until it closes its end; false with why when the
// deadline passed first, a stop came (stops moved on from the value given)
// or the pipe failed. EINTR only shortens one wait.
bool ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, int deadlineMs, unsigned stops,
                     std::vector<char>& output, std::string& why) {
  // Room starts small and doubles: a short answer (a short list) should not
  // pay for zeroing and faulting in a large buffer it never fills.
  constexpr size_t kFirstRoom = 64 << 10;
  size_t used = 0;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      why = "the reader program gave no answer within " + Duration(deadlineMs);
      return false;
    }
    if (g_stops.load() != stops) {
      why = "the read was stopped: its host is shutting down";
      return false;
    }
    pollfd pfd = {fd, POLLIN, 0};
    int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count() + 1, kStopCheckMs)));
    if (ready < 0 && errno != EINTR) return Failed("cannot wait for the reader program's answer", errno, why);
    if (ready <= 0) continue;
    // Straight into the answer, which grows by doubling.
    if (output.size() == used) output.resize(std::max(2 * output.size(), kFirstRoom));
    ssize_t n = read(fd, output.data() + used, output.size() - used);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return Failed("cannot read the reader program's answer", errno, why);
    if (n == 0) {
      output.resize(used);
      return true;
    }
    used += static_cast<size_t>(n);
  }
}

// Why a reader that ended with status (RowWire.h) sent no rows.
std::string WhyNoAnswer(int status, const std::vector<char>& output) {
  if (status == kReaderUnreadable) {
    // 'F', the length, then the reader's own words.
    uint32_t length = 0;
    if (output.size() >= 5 && output[0] == kWireFailure) std::memcpy(&length, output.data() + 1, 4);
    if (length > 0 && length <= output.size() - 5) return std::string(output.data() + 5, length);
    return "the reader program cannot read it";
  }
  if (status == kReaderFailed) return "the reader program failed (out of memory, or wrong arguments)";
  if (status == kReaderHostGone) return "the reader program lost its host";
  if (status > 128) {
    const int signal = status - 128;
    return "the reader program was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) +
           "); the file may be damaged";
  }
  return "the reader program ended with status " + std::to_string(status);
}

// The folder of a file's path, with its slash; empty when it has none.
std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string RunningProgram() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n <= 0 ? std::string() : std::string(self, static_cast<size_t>(n));
}

}  // namespace

std::string MdbReaderProgramPath() {
  Dl_info info = {};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&MdbReaderProgramPath), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0) {
    return std::string();
  }
  // Linked into the program itself, whose name as started may lack a folder.
  const bool inProgram = map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0';
  const std::string holder = FolderOf(inProgram ? RunningProgram() : std::string(map->l_name));
  if (holder.empty()) return std::string();
  const std::string beside = holder + kProgramName;
#ifdef CORVANE_MDB_READER_FROM_BINDIR
  // Installed, a program in bin/ (a tool, or a server loading a module that
  // holds this code) finds the reader in the private library folder.
  if (access(beside.c_str(), X_OK) != 0) {
    const std::string bin = FolderOf(RunningProgram());
    const std::string installed = bin + CORVANE_MDB_READER_FROM_BINDIR "/" + kProgramName;
    if (!bin.empty() && access(installed.c_str(), X_OK) == 0) return installed;
  }
#endif
  return beside;
}

HRESULT RunReaderProcess(const std::string& program, const std::string& path, const std::string& statement,
                         int deadlineMs, std::vector<char>& output, std::string& why) {
  output.clear();
  why.clear();
  const unsigned stops = g_stops.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  if (program.empty()) {
    why = std::string("the reader program ") + kProgramName +
          " cannot be looked for: the file that holds the backend has no known path";
    return E_FAIL;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail("cannot make a pipe for the reader program", errno, why);
  CFd readEnd(fds[0]);
  CFd writeEnd(fds[1]);
  // A large pipe lets the reader run ahead with fewer switches; a refusal
  // (a system limit) only costs speed.
  fcntl(writeEnd.Get(), F_SETPIPE_SZ, 1 << 20);
  CSpawnActions actions;
  CSpawnAttributes attributes;
  if (!actions.Prepare(writeEnd.Get()) || !attributes.Prepare()) {
    return Fail("cannot prepare the start of the reader program", ENOMEM, why);
  }

  std::string host = std::to_string(getpid());
  std::string readerDeadline = std::to_string(static_cast<long long>(deadlineMs) + kReaderGraceMs);
  char* argv[] = {const_cast<char*>(program.c_str()), &host[0], &readerDeadline[0], const_cast<char*>(path.c_str()),
                  const_cast<char*>(statement.c_str()), nullptr};
  // None of the host's environment: the reader runs no other program and
  // sets no locale, and what a host's environment carries would change how
  // it runs (a preload that starts threads in it, other libraries by
  // LD_LIBRARY_PATH, libmdb's MDBPATH, MDBOPTS and MDBICONV). The C locale
  // is named for whatever might consult one.
  char searchPath[] = "PATH=/usr/bin:/bin";
  char cLocale[] = "LC_ALL=C";
  char* environment[] = {searchPath, cLocale, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv, environment);
  if (spawned != 0) return Fail("the reader program " + program + " cannot be started", spawned, why);
  CReaderChild child(pid);
  writeEnd.Reset();

  const bool closed = ReadUntilClosed(readEnd.Get(), deadline, deadlineMs, stops, output, why);
  if (!closed) child.Kill();
  const int status = child.Wait();
  // Without a status, the end of the answer on the wire says it all.
  if (closed && status != kReaderSent && status != -1) why = WhyNoAnswer(status, output);
  if (!closed || (status != kReaderSent && status != -1)) {
    output.clear();
    return E_FAIL;
  }
  return S_OK;
}

void StopReaderProcesses() { g_stops.fetch_add(1); }
