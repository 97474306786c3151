// The reader program inside a real host: a multithreaded one, one that takes
// a periodic signal, one that dies during a load, one with descriptors and
// signal settings of its own, and one whose environment preloads a library. A FIFO as the database holds the reader in its
// open of the file for as long as a test needs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MdbFixtures.h"
#include "MdbQuery.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const char kStatement[] = "Select [KeyWord] From KeyWords";

// Restores the query time limit when the test ends.
class CTimeLimit {
 public:
  explicit CTimeLimit(int milliseconds) : m_previous(SetMdbQueryTimeLimit(milliseconds)) {}
  ~CTimeLimit() { SetMdbQueryTimeLimit(m_previous); }

 private:
  int m_previous;
};

std::string MakeFifo(const TempDirectory& dir) {
  std::string path = dir.File("held.mdb");
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  return path;
}

// The state letter of /proc/PID/stat and the parent, or false when the
// process is gone.
bool ProcessState(pid_t pid, char& state, pid_t& parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 2));
  return static_cast<bool>(rest >> state >> parent);
}

std::string Command(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// A reader program whose parent is host, once it has started; -1 after 10 s.
pid_t FindReader(pid_t host) {
  const auto until = steady_clock::now() + std::chrono::seconds(10);
  while (steady_clock::now() < until) {
    if (DIR* proc = opendir("/proc")) {
      pid_t found = -1;
      while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        char state;
        pid_t parent;
        if (pid > 0 && ProcessState(pid, state, parent) && parent == host &&
            Command(pid).rfind("corvane-mdb", 0) == 0) {
          found = pid;
        }
      }
      closedir(proc);
      if (found > 0) return found;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return -1;
}

bool Ended(pid_t pid) {
  char state;
  pid_t parent;
  return !ProcessState(pid, state, parent) || state == 'Z' || state == 'X';
}

// What each descriptor of pid points at.
std::map<int, std::string> Descriptors(pid_t pid) {
  std::map<int, std::string> out;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* fds = opendir(dir.c_str())) {
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.') continue;
      char target[4096];
      ssize_t n = readlink((dir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      out[std::atoi(entry->d_name)] = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
    }
    closedir(fds);
  }
  return out;
}

// Asleep in an open: the reader opening the FIFO, which no one writes.
bool WaitsInOpen(pid_t pid) {
  char state;
  pid_t parent;
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return ProcessState(pid, state, parent) && state == 'S' && (in >> number) && number == SYS_openat;
}

// The environment a process started with.
std::vector<std::string> Environment(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::vector<std::string> out;
  std::string entry;
  while (std::getline(in, entry, '\0')) out.push_back(entry);
  return out;
}

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A variable of the host's environment for as long as the test runs.
class CHostVariable {
 public:
  CHostVariable(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old.assign(old), m_bHad = true;
    setenv(name, value.c_str(), 1);
  }
  ~CHostVariable() {
    if (m_bHad) {
      setenv(m_name, m_old.c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }
  CHostVariable(const CHostVariable&) = delete;
  CHostVariable& operator=(const CHostVariable&) = delete;

 private:
  const char* m_name;
  std::string m_old;
  bool m_bHad = false;
};

std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 2);
  }
  return "";
}

TEST(ReaderProcess, LoadsInAHostWhoseOtherThreadsUseIconvAndGlibNeverDeadlock) {
  TempDirectory dir;
  const std::string path = WriteMdbFixture(MdbFixture::KeyWords, dir.path());
  CTimeLimit limit(5000);
  std::atomic<bool> stop{false};
  std::vector<std::thread> hammers;
  for (int t = 0; t < 4; ++t) {
    hammers.emplace_back([&stop] {
      while (!stop.load()) {
        iconv_t cd = iconv_open("UTF-16LE", "CP936");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
          char in[] = "\xB9\xD8\xBC\xFC", out[16];
          char* from = in;
          char* to = out;
          size_t inLeft = 4, outLeft = sizeof out;
          iconv(cd, &from, &inLeft, &to, &outLeft);
          iconv_close(cd);
        }
        gchar* converted = g_convert("abc", -1, "UTF-16LE", "UTF-8", nullptr, nullptr, nullptr);
        g_free(converted);
        GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_destroy(table);
      }
    });
  }
  int sound = 0;
  for (int i = 0; i < 60; ++i) {
    CMdbRows result;
    std::string why;
    if (RunMdbQuery(path, kStatement, result, why) == S_OK && result.RowCount() == 4) ++sound;
  }
  stop.store(true);
  for (std::thread& t : hammers) t.join();
  EXPECT_EQ(60, sound);
}

// The handler does nothing: each signal only interrupts what the host waits in.
void Ignore(int) {}

TEST(ReaderProcess, TheDeadlineHoldsUnderA2msPeriodicSignal) {
  TempDirectory dir;
  const std::string fifo = MakeFifo(dir);
  CTimeLimit limit(500);
  struct sigaction action = {}, previous = {};
  action.sa_handler = &Ignore;  // no SA_RESTART: every wait ends in EINTR
  sigaction(SIGALRM, &action, &previous);
  itimerval every2ms = {{0, 2000}, {0, 2000}}, off = {};
  setitimer(ITIMER_REAL, &every2ms, nullptr);

  const auto start = steady_clock::now();
  CMdbRows result;
  std::string why;
  const HRESULT hr = RunMdbQuery(fifo, kStatement, result, why);
  const auto took = steady_clock::now() - start;

  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ("the reader program gave no answer within 500 ms", why);
  EXPECT_EQ(0u, result.RowCount());
  EXPECT_GE(took, milliseconds(450));
  EXPECT_LT(took, milliseconds(5000));
}

TEST(ReaderProcess, TheReaderEndsWithinASecondOfItsHostBeingKilled) {
  TempDirectory dir;
  const std::string fifo = MakeFifo(dir);
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    SetMdbQueryTimeLimit(60000);
    CMdbRows result;
    std::string why;
    RunMdbQuery(fifo, kStatement, result, why);
    _exit(0);
  }
  const pid_t reader = FindReader(host);
  kill(host, SIGKILL);
  waitpid(host, nullptr, 0);
  ASSERT_GT(reader, 0) << "no reader started";
  const auto until = steady_clock::now() + std::chrono::seconds(1);
  while (!Ended(reader) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(Ended(reader));
  if (!Ended(reader)) kill(reader, SIGKILL);
}

TEST(ReaderProcess, TheReaderHoldsNoDescriptorOrSignalSettingOfTheHost) {
  TempDirectory dir;
  const std::string fifo = MakeFifo(dir);
  // What a host may hold and set: descriptors without close-on-exec, an
  // ignored and a blocked signal.
  const int file = open("/dev/zero", O_RDONLY);
  int sockets[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sockets));
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  sigset_t usr1, mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &mask);

  CTimeLimit limit(20000);
  HRESULT hr = S_OK;
  std::thread query([&] {
    CMdbRows result;
    std::string why;
    hr = RunMdbQuery(fifo, kStatement, result, why);
  });
  const pid_t reader = FindReader(getpid());
  std::map<int, std::string> fds;
  std::string ignored, blocked;
  if (reader > 0) {
    // Once it waits in the open of the FIFO, the program has long started.
    const auto until = steady_clock::now() + std::chrono::seconds(10);
    while (!WaitsInOpen(reader) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
    fds = Descriptors(reader);
    ignored = StatusField(reader, "SigIgn");
    blocked = StatusField(reader, "SigBlk");
    kill(reader, SIGKILL);
  }
  query.join();

  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);
  close(file);
  close(sockets[0]);
  close(sockets[1]);

  ASSERT_GT(reader, 0) << "no reader started";
  EXPECT_TRUE(FAILED(hr));
  ASSERT_EQ(3u, fds.size());
  EXPECT_EQ("/dev/null", fds[0]);
  EXPECT_EQ(0u, fds[1].rfind("pipe:", 0)) << fds[1];
  EXPECT_EQ("/dev/null", fds[2]);
  // glibc's posix_spawn leaves its own two signals (32 and 33, which no
  // program can handle or send) ignored; every other one is at its default.
  const unsigned long long glibcOwn = 3ULL << 31;
  ASSERT_FALSE(ignored.empty());
  EXPECT_EQ(0u, std::stoull(ignored, nullptr, 16) & ~glibcOwn) << ignored;
  EXPECT_EQ("0000000000000000", blocked);
}

// A host that shuts down while a query waits on a reader that never answers:
// the query ends at once, its reader gone, and later queries run as usual.
TEST(ReaderProcess, AStopEndsTheQueryUnderWayAndNoLaterOne) {
  TempDirectory dir;
  const std::string fifo = MakeFifo(dir);
  const std::string database = WriteMdbFixture(MdbFixture::KeyWords, dir.path());
  CTimeLimit limit(60000);
  HRESULT hr = S_OK;
  std::atomic<bool> ended{false};
  std::string why;
  std::thread query([&] {
    CMdbRows result;
    hr = RunMdbQuery(fifo, kStatement, result, why);
    ended.store(true);
  });
  const pid_t reader = FindReader(getpid());
  ASSERT_GT(reader, 0) << "no reader started";
  kill(reader, SIGSTOP);
  StopRunningMdbQueries();
  const auto until = steady_clock::now() + std::chrono::seconds(5);
  while (!ended.load() && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  const bool stopped = ended.load();
  if (!stopped) kill(reader, SIGKILL);
  query.join();
  EXPECT_TRUE(stopped) << "the query still waited 5 s after the stop";
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ("the read was stopped: its host is shutting down", why);
  EXPECT_TRUE(Ended(reader));

  CMdbRows result;
  EXPECT_EQ(S_OK, RunMdbQuery(database, kStatement, result, why));
  EXPECT_EQ(4u, result.RowCount());
}

// A host whose environment preloads a library that starts threads, points
// the loader elsewhere and carries libmdb's options: the reader gets none of
// it, and loads.
TEST(ReaderProcess, TheReaderStartsWithAnEnvironmentOfItsOwnNotTheHosts) {
  TempDirectory dir;
  const std::string fifo = MakeFifo(dir);
  const std::string database = WriteMdbFixture(MdbFixture::KeyWords, dir.path());
  CHostVariable preload("LD_PRELOAD", CORVANE_THREAD_STARTING_PRELOAD);
  CHostVariable libraries("LD_LIBRARY_PATH", dir.path());
  CHostVariable mdbOptions("MDBOPTS", "debug_all");
  CHostVariable own("CORVANE_HOST_ONLY", "1");

  CTimeLimit limit(20000);
  std::thread query([&] {
    CMdbRows result;
    std::string why;
    RunMdbQuery(fifo, kStatement, result, why);
  });
  const pid_t reader = FindReader(getpid());
  std::vector<std::string> environment;
  std::string maps;
  if (reader > 0) {
    // In its open of the FIFO, the program has long loaded every library.
    const auto until = steady_clock::now() + std::chrono::seconds(10);
    while (!WaitsInOpen(reader) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
    environment = Environment(reader);
    maps = Text("/proc/" + std::to_string(reader) + "/maps");
    kill(reader, SIGKILL);
  }
  query.join();

  ASSERT_GT(reader, 0) << "no reader started";
  std::sort(environment.begin(), environment.end());
  EXPECT_EQ((std::vector<std::string>{"LC_ALL=C", "PATH=/usr/bin:/bin"}), environment);
  EXPECT_FALSE(maps.empty());
  EXPECT_EQ(std::string::npos, maps.find("thread_starting_preload")) << "the host's preload is in the reader";
  CMdbRows result;
  std::string why;
  EXPECT_EQ(S_OK, RunMdbQuery(database, kStatement, result, why));
  EXPECT_EQ(4u, result.RowCount());
}

}  // namespace
