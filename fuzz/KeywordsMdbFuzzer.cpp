// The keyword loader on any file, read by the native backend (libmdb in the
// reader program under a deadline). Whatever the bytes, the load returns in
// bounded time and ends in exactly one of two ways: a failure of one of the
// two kinds with a cause in words and no keyword, or a list of trimmed
// keywords that the compiled matcher scans as the list-order scan does.
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CodePage.h"
#include "KeywordLoad.h"
#include "KeywordMatcher.h"
#include "ListOrderScan.h"
#include "MdbQuery.h"

namespace {

std::string g_path;

// The reader's child is a fork of this process, libFuzzer's handlers and all.
// libmdb may crash or abort there on a damaged file, which the parent sees as
// a failed read; the child must then just die, not report the input as a
// finding of its own or write an artifact.
void QuietDeath() { _exit(86); }
void InChild() {
  __sanitizer_set_death_callback(QuietDeath);
  for (int sig : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGINT, SIGTERM, SIGXFSZ, SIGUSR1, SIGUSR2}) {
    signal(sig, SIG_DFL);
  }
}

bool IsTrimmed(const CString& keyword) {
  const std::string text(keyword.GetString(), keyword.GetLength());
  if (text.empty()) return true;
  auto space = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
  if (space(text.front())) return false;
  // The end is trimmed by characters: a lead byte takes the byte after it.
  const char* end = text.data() + text.size();
  const char* last = text.data();
  for (const char* p = last; p < end; p += AnsiCharLength(p, end)) last = p;
  return !(end - last == 1 && space(*last));
}

void WriteInput(const uint8_t* data, size_t size) {
  int fd = open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = "/tmp/corvane-fuzz-keywords-" + std::to_string(getpid()) + ".mdb";
  // A stalled reader is stopped well inside libFuzzer's -timeout.
  SetMdbQueryTimeLimit(1000);
  pthread_atfork(nullptr, nullptr, InChild);
  std::atexit([] { unlink(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  const SKeywordLoad load = LoadKeywordList(g_path);
  if (!load.Loaded()) {
    if (load.failure != EKeywordLoadFailure::kCannotConnect && load.failure != EKeywordLoadFailure::kCannotQuery) {
      std::abort();
    }
    if (load.cause.empty() || load.keywords.GetSize() != 0) std::abort();
    return 0;
  }
  if (!load.cause.empty()) std::abort();
  std::string text;
  for (int i = 0; i < load.keywords.GetSize(); ++i) {
    if (!IsTrimmed(load.keywords[i])) std::abort();
    text.append(load.keywords[i].GetString(), load.keywords[i].GetLength());
    text.push_back('\n');
  }
  CKeywordMatcher matcher;
  matcher.Build(load.keywords);
  if (matcher.FindFirst(text.data(), text.size()) != FindFirstKeyword(load.keywords, text.data(), text.size())) {
    std::abort();
  }
  return 0;
}
