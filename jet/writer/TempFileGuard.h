// A temporary file that goes away with its owner and also when SIGINT,
// SIGTERM or SIGHUP ends the process, once the program has called
// RemoveTempFilesOnSignals. A handful may exist at once.
#pragma once

#include <string>

// Installs the handlers that remove every guarded file and then end the
// process as the signal would; ignores SIGXFSZ, so that a write past the
// file-size limit fails with EFBIG and the writer cleans up. For programs:
// a library must not take signals from its host.
void RemoveTempFilesOnSignals();

class CTempFileGuard {
 public:
  // Creates a new file from pattern, which ends in XXXXXX plus suffixLength
  // more characters (mkstemps). Open() says whether that worked.
  explicit CTempFileGuard(const std::string& pattern, int suffixLength = 0);
  ~CTempFileGuard();  // closes and removes the file unless released
  CTempFileGuard(const CTempFileGuard&) = delete;
  CTempFileGuard& operator=(const CTempFileGuard&) = delete;

  bool Open() const { return m_slot >= 0 && m_fd >= 0; }
  int Fd() const { return m_fd; }
  const std::string& Name() const { return m_name; }
  bool Close();    // the descriptor only; false when close reports an error
  void Release();  // the file stays: it has been moved into place

 private:
  int m_slot = -1;
  int m_fd = -1;
  std::string m_name;
};
