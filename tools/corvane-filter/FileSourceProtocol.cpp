#include "FileSourceProtocol.h"

#include <algorithm>
#include <cstring>

CFileSourceProtocol::CFileSourceProtocol(std::string page, ULONG maxRead, bool endSeparately)
    : m_page(std::move(page)), m_maxRead(maxRead), m_endSeparately(endSeparately) {}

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

HRESULT CFileSourceProtocol::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead == nullptr || (pv == nullptr && cb > 0)) return E_POINTER;
  *pcbRead = 0;
  if (m_ended) return S_FALSE;
  if (Paused()) return E_PENDING;
  const size_t left = m_page.size() - m_position;
  const size_t n = std::min<size_t>({left, cb, m_maxRead});
  std::memcpy(pv, m_page.data() + m_position, n);
  m_position += n;
  *pcbRead = static_cast<ULONG>(n);
  if (n > 0) ++m_chunks;
  const bool atEnd = m_position == m_page.size();
  if (atEnd && (!m_endSeparately || n == 0)) {
    m_ended = true;
    return S_FALSE;
  }
  return S_OK;
}
