#include "FileSourceProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// As large as the reads of a file copy, so the file is read at the same cost.
constexpr size_t kBufferSize = 128 * 1024;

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
  if (m_file.RegularFileSize(size) && size > 0) {
    m_sized = true;
    m_file.AdviseSequential();
  }
  return true;
}

std::string CFileSourceProtocol::Failure() const {
  return "cannot read " + m_name + ": " + (m_cause != nullptr ? m_cause : std::strerror(m_errno));
}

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
  for (;;) {
    const long n = m_file.Read(m_buffer.data(), m_buffer.size());
    if (n > 0) {
      m_fill = static_cast<size_t>(n);
      m_bytesRead += static_cast<uint64_t>(n);
    } else if (n == 0) {
      // Bytes already passed on are no longer in the file: what came out is
      // no page that ever was.
      uint64_t size = 0;
      if (m_sized && m_file.RegularFileSize(size) && size < m_bytesRead) {
        m_cause = "it was truncated while being read";
      } else {
        m_atEof = true;
      }
    } else if (errno == EINTR) {
      continue;
    } else {
      m_errno = errno;
    }
    return;
  }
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
  std::memcpy(pv, m_buffer.data() + m_position, n);
  if (m_chunks == 0) m_first.assign(m_buffer.data() + m_position, n);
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
