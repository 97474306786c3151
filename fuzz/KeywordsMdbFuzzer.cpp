// The keyword load on any file: the input is written where the store looks for
// its database, and the module's once-only step loads it through the native
// backend (libmdb in the reader program under a deadline). Whatever the bytes,
// the load returns in bounded time and ends in exactly one of two ways: one
// warning with the list left as it was, or no warning and a list of trimmed
// keywords that the compiled matcher scans as the list-order scan does.
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ListOrderScan.h"
#include "Keywords.h"
#include "MdbQuery.h"
#include "MessageBoxHook.h"

namespace {

// "Veskar提醒您", "关键字数据库无法连接！", "关键字数据库不正确！" in code page 936.
const char kCaption[] = "Veskar\xCC\xE1\xD0\xD1\xC4\xFA";
const char kCannotConnect[] = "\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xFD\xBE\xDD\xBF\xE2\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xA3\xA1";
const char kNotCorrect[] = "\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xFD\xBE\xDD\xBF\xE2\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xA1";
const char kUntouched[] = "\x01untouched";

std::string g_path;
int g_boxes = 0;
std::string g_boxText;

int WINAPI FakeMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  ++g_boxes;
  g_boxText = text != nullptr ? text : "";
  if (caption == nullptr || std::strcmp(caption, kCaption) != 0) std::abort();
  if (type != (MB_OK | MB_ICONWARNING)) std::abort();
  return IDOK;
}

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
  setenv("CORVANE_KEYWORDS_DB", g_path.c_str(), 1);
  // A stalled reader is stopped well inside libFuzzer's -timeout.
  SetMdbQueryTimeLimit(1000);
  pthread_atfork(nullptr, nullptr, InChild);
  g_pfnMessageBox = FakeMessageBox;
  std::atexit([] { unlink(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  g_keywords.RemoveAll();
  g_keywords.Add(kUntouched);
  g_boxes = 0;
  g_boxText.clear();
  g_keywordsLoaded.store(false);

  EnsureKeywordsLoaded();

  if (!g_keywordsLoaded.load()) std::abort();
  if (g_boxes > 1) std::abort();
  if (g_boxes == 1) {
    if (g_boxText != kCannotConnect && g_boxText != kNotCorrect) std::abort();
    if (g_keywords.GetSize() != 1 || std::strcmp(g_keywords[0].GetString(), kUntouched) != 0) std::abort();
  } else {
    std::string text;
    for (int i = 0; i < g_keywords.GetSize(); ++i) {
      if (!IsTrimmed(g_keywords[i])) std::abort();
      text.append(g_keywords[i].GetString(), g_keywords[i].GetLength());
      text.push_back('\n');
    }
    if (g_keywordMatcher.FindFirst(text.data(), text.size()) != FindFirstKeyword(g_keywords, text.data(), text.size())) {
      std::abort();
    }
  }
  // A once-only step that has returned never loads again.
  WriteInput(nullptr, 0);
  const int boxes = g_boxes;
  EnsureKeywordsLoaded();
  if (g_boxes != boxes) std::abort();
  return 0;
}
