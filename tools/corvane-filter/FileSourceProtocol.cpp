#include "FileSourceProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// As large as the reads of a file copy, so the file is read at the same cost.
constexpr size_t kBufferSize = 128 * 1024;
// Large enough that mapping costs little per byte, small enough that the
// mapped pages, which count as the process's own, stay few.
constexpr size_t kWindowSize = 2 * 1024 * 1024;

}  // namespace

CFileSourceProtocol::CFileSourceProtocol(ULONG maxRead, bool endSeparately)
    : m_buffer(kBufferSize), m_maxRead(maxRead), m_endSeparately(endSeparately) {}

bool CFileSourceProtocol::Open(const std::string& name, std::string& error) {
  if (name == "-") {
    m_name = "standard input";
    m_file = CFileDescriptor(0, false);
    return true;
  }
  m_name = name;
  m_file = CFileDescriptor::OpenForReading(name);
  if (!m_file.Valid()) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  // Files that claim no size (as under /proc) are read to find their end.
  uint64_t size = 0;
  if (m_file.RegularFileSize(size)) {
    m_file.AdviseSequential();
    m_mapped = size > 0;
  }
  return true;
}

std::string CFileSourceProtocol::Failure() const { return "cannot read " + m_name + ": " + m_cause; }

HRESULT CFileSourceProtocol::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IInternetProtocolRoot) &&
      !IsEqualIID(riid, IID_IInternetProtocol)) {
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IInternetProtocol*>(this);
  AddRef();
  return S_OK;
}

void CFileSourceProtocol::Refill() {
  m_position = m_fill = 0;
  if (m_beforeWait) m_beforeWait();
  if (!m_mapped || !MapNextWindow()) ReadIntoBuffer();
}

bool CFileSourceProtocol::MapNextWindow() {
  uint64_t size = 0;
  if (m_file.RegularFileSize(size)) {
    if (size <= m_windowEnd) {
      m_window.Unmap();
      if (size < m_windowEnd) m_cause = "it was truncated while being read";
      m_atEof = size == m_windowEnd;
      return true;
    }
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kWindowSize, size - m_windowEnd));
    if (m_window.Map(m_file.Get(), m_windowEnd, length)) {
      m_windowEnd += length;
      m_fill = length;
      return true;
    }
  }
  // Not every file system maps: read the rest of the file instead.
  m_window.Unmap();
  m_mapped = false;
  if (m_file.Seek(m_windowEnd)) return false;
  m_cause = std::strerror(errno);
  return true;
}

void CFileSourceProtocol::ReadIntoBuffer() {
  if (m_buffer.empty()) m_buffer.resize(kBufferSize);
  for (;;) {
    const long n = m_file.Read(m_buffer.data(), m_buffer.size());
    if (n > 0) {
      m_fill = static_cast<size_t>(n);
    } else if (n == 0) {
      m_atEof = true;
    } else if (errno == EINTR) {
      continue;
    } else {
      m_cause = std::strerror(errno);
    }
    return;
  }
}

bool CFileSourceProtocol::CopyOut(void* to, size_t n) {
  if (!m_mapped) {
    std::memcpy(to, m_buffer.data() + m_position, n);
    return true;
  }
  if (m_window.CopyOut(m_position, to, n)) return true;
  // The mapped pages are gone: the file is shorter now, or its storage failed.
  uint64_t size = 0;
  const bool shorter = m_file.RegularFileSize(size) && size < m_windowEnd;
  m_cause = shorter ? "it was truncated while being read" : std::strerror(EIO);
  m_window.Unmap();
  return false;
}

HRESULT CFileSourceProtocol::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead == nullptr || (pv == nullptr && cb > 0)) return E_POINTER;
  *pcbRead = 0;
  if (m_ended) return S_FALSE;
  if (Failed()) return E_FAIL;
  if (!m_released) return E_PENDING;
  if (Buffered() == 0 && !m_atEof) Refill();
  if (Failed()) return E_FAIL;
  const size_t n = std::min<size_t>({Buffered(), cb, m_maxRead});
  if (n == 0) {
    m_ended = m_atEof;
    return m_ended ? S_FALSE : S_OK;
  }
  if (!CopyOut(pv, n)) return E_FAIL;
  if (m_chunks == 0) m_first.assign(static_cast<const char*>(pv), n);
  m_position += n;
  *pcbRead = static_cast<ULONG>(n);
  ++m_chunks;
  m_released = false;
  // To report the end with the last bytes, look ahead; a failure shows at the next read.
  if (!m_endSeparately && Buffered() == 0 && !m_atEof) Refill();
  if (!m_endSeparately && Buffered() == 0 && m_atEof) {
    m_ended = true;
    return S_FALSE;
  }
  return S_OK;
}
