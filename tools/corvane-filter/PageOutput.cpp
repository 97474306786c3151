#include "PageOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr size_t kBufferSize = 128 * 1024;

// Moves from over to, replacing what is there; 0 or the errno of the failure.
int RenameOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
  return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

}  // namespace

CPageOutput::CPageOutput() : m_buffer(kBufferSize) {}

CPageOutput::~CPageOutput() {
  m_file.Close();
  if (!m_temporary.empty()) std::remove(m_temporary.c_str());
}

bool CPageOutput::OpenStandardOutput() {
  m_name = "standard output";
  m_file = CFileDescriptor(1, false);
  return true;
}

bool CPageOutput::OpenFile(const std::string& path, std::string& error) {
  m_name = m_path = path;
  const size_t slash = path.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Hidden, and unique to this process and attempt: O_EXCL never takes over
  // another writer's file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = directory + "." + base + ".corvane-" +
                                  std::to_string(ProcessId()) + "-" + std::to_string(attempt);
    m_file = CFileDescriptor::CreateNew(candidate);
    if (m_file.Valid()) {
      m_temporary = candidate;
      return true;
    }
    if (errno != EEXIST) {
      error = "cannot create " + candidate + " for " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  error = "cannot create a temporary file for " + path + ": " + std::strerror(EEXIST);
  return false;
}

bool CPageOutput::Fail(const std::string& what, int code) {
  if (m_error.empty()) m_error = what + ": " + std::strerror(code);
  return false;
}

char* CPageOutput::Reserve(size_t size) {
  // Only here does the buffer start over: a flush while the filter writes
  // into the room (the source waits during its Read) leaves the room in place.
  if (m_begin == m_fill) m_begin = m_fill = m_keptFrom = 0;
  if (m_buffer.size() - m_fill < size) {
    Flush();  // after a failed write the rest is dropped: the error says so
    m_begin = m_fill = m_keptFrom = 0;
    if (m_buffer.size() < size) m_buffer.resize(size);
  }
  return m_buffer.data() + m_fill;
}

void CPageOutput::Keep() {
  m_kept.clear();
  m_keptFrom = m_fill;
}

std::string CPageOutput::Kept() const {
  return m_kept + std::string(m_buffer.data() + m_keptFrom, m_fill - m_keptFrom);
}

bool CPageOutput::Flush() {
  m_kept.append(m_buffer.data() + m_keptFrom, m_fill - m_keptFrom);
  m_keptFrom = m_fill;
  if (!m_error.empty()) return false;
  while (m_begin < m_fill) {
    const long n = m_file.Write(m_buffer.data() + m_begin, m_fill - m_begin);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("cannot write " + m_name, n < 0 ? errno : EIO);
    m_begin += static_cast<size_t>(n);
  }
  return true;
}

bool CPageOutput::Commit() {
  if (!Flush()) return false;
  if (m_temporary.empty()) return true;
  // A full disk can show only when the file is closed.
  if (const int code = m_file.Close()) return Fail("cannot write " + m_name, code);
  if (const int code = RenameOver(m_temporary, m_path)) {
    return Fail("cannot rename " + m_temporary + " to " + m_path, code);
  }
  m_temporary.clear();
  return true;
}
