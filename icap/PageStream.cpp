/*
 * Turns an encoded response body into scanned output in bounded steps. Take fills m_raw, Pump
 * decodes it into m_window, ScanWindow moves a window that passes to m_out, and Give drains that.
 * Pump stops while m_out is full, so the caller has to keep calling Give as well as Take, and has
 * to call End to get the last short window scanned. Block puts the block page in the output and
 * sets m_done, which stops further decoding.
 */
#include "PageStream.h"

#include <algorithm>
#include <cstring>

#include "BlockPage.h"
#include "CodePage.h"

namespace {

// The block page naming reason for a hit after the first window: in the
// page's own charset, its meta tag naming that charset, so the rest reads right.
std::string BlockPageIn(ECharset charset, const CString& reason) {
  if (charset == ECharset::kGbk || charset == ECharset::kGb18030 || charset == ECharset::kOther) {
    return CBlockPage(reason).Page().GetString();
  }
  std::string name = CharsetName(charset);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const CBlockPage page(reason, name.c_str());
  std::string converted;
  return ConvertFromAnsi(charset, page.Page().GetString(), converted) ? converted : CBlockPage(reason).Page().GetString();
}

// Erases the used front only once it is more than half the buffer, so a move copies fewer bytes
// than were used up: of 100 bytes, pos 50 leaves them alone and pos 51 moves 49.
void Compact(std::string& buffer, size_t& pos) {
  if (pos == buffer.size()) {
    buffer.clear();
    pos = 0;
  } else if (pos > buffer.size() / 2) {
    buffer.erase(0, pos);
    pos = 0;
  }
}

}  // namespace

CPageStream::CPageStream(std::shared_ptr<const CKeywordSet> set, ECharset fallback, const char* contentType,
                         const char* contentEncoding, const SDecodedLimits& limits)
    : m_set(std::move(set)),
      m_limits(limits),
      m_sniffer(fallback),
      m_contentType(contentType != nullptr ? contentType : ""),
      m_hasContentType(contentType != nullptr),
      m_decoder(ContentCodingFromHeader(contentEncoding)) {
  m_window.reserve(kWindow);
  if (m_decoder.Failed()) {
    // Nothing of a body the service cannot decode is let through unscanned.
    const std::string reason = std::string("Content-Encoding: ") + (contentEncoding != nullptr ? contentEncoding : "");
    Block(reason);
  }
}

CPageStream::CPageStream(const std::string& reason)
    : m_sniffer(ECharset::kGbk), m_hasContentType(false), m_decoder(EContentCoding::kIdentity) {
  // m_set stays null here. That holds because Block sets m_done, so Pump never gets as far as
  // ScanWindow, which would dereference it.
  Block(reason);
}

bool CPageStream::CutShort() const {
  return m_done && !m_blocked && Decoded() && !m_decoder.Ended() && !m_decoder.Failed();
}

size_t CPageStream::Take(const char* data, size_t length) {
  size_t taken = 0;
  while (!m_done && taken < length) {
    Compact(m_raw, m_rawPos);
    // The min keeps the unsigned subtraction from wrapping. With 60000 bytes waiting, the room is
    // 5536.
    const size_t room = kInputLimit - std::min(kInputLimit, m_raw.size() - m_rawPos);
    if (room == 0) break;
    const size_t n = std::min(room, length - taken);
    m_raw.append(data + taken, n);
    taken += n;
    Pump();
    if (m_raw.size() - m_rawPos == kInputLimit) break;
  }
  // After the verdict is final nothing more is used; the rest is dropped.
  return m_done ? length : taken;
}

void CPageStream::End() {
  if (m_ended) return;
  m_ended = true;
  // May stop with m_done still false when the output is full; later calls of Give pump the rest.
  Pump();
}

long CPageStream::Give(char* out, size_t capacity) {
  Pump();
  if (Pending() == 0) return m_done ? -1 : 0;
  const size_t n = std::min(capacity, Pending());
  std::memcpy(out, m_out.data() + m_outPos, n);
  m_outPos += n;
  Compact(m_out, m_outPos);
  return static_cast<long>(n);
}

void CPageStream::Pump() {
  // Tested before a window is added, so the output can pass the limit: 65535 bytes waiting and a
  // full window make 73727.
  while (!m_done && Pending() < kOutputLimit) {
    if (m_window.size() == kWindow) {
      ScanWindow();
      continue;
    }
    const size_t old = m_window.size();
    // Grown to full size so that the decoder writes in place, then cut back to what it produced.
    // With 3000 bytes held it may add 5192.
    m_window.resize(kWindow);
    size_t consumed = 0, produced = 0;
    const bool ok = m_decoder.Decode(m_raw.data() + m_rawPos, m_raw.size() - m_rawPos, consumed, &m_window[old],
                                     kWindow - old, produced);
    m_window.resize(old + produced);
    m_rawPos += consumed;
    m_encodedTotal += consumed;
    m_decodedTotal += produced;
    if (!ok) {
      Block(m_decoder.Error());
      return;
    }
    // Judged before the window is scanned: nothing past a limit goes out, and
    // one decode adds at most a window, so little past it is ever decoded.
    const EDecodedLimit passed = Decoded() ? m_limits.Passed(m_decodedTotal, m_encodedTotal) : EDecodedLimit::kNone;
    if (passed != EDecodedLimit::kNone) {
      std::string reason;
      Utf8ToAnsi(m_limits.Reason(passed), reason);
      m_decodedLimit = passed;
      Block(reason);
      return;
    }
    if (consumed == 0 && produced == 0) {
      if (!m_ended) return;  // waits for input
      // Even an empty window must go through, as this is where an empty body gets its charset and
      // its verdict.
      ScanWindow();          // the last window, possibly empty
      m_done = true;
      m_firstDone = true;
    }
  }
}

void CPageStream::ScanWindow() {
  if (!m_firstDone) {
    m_charset = m_sniffer.Sniff(m_hasContentType ? m_contentType.c_str() : nullptr, m_window.data(),
                                m_window.size());
    const ECharset charset = m_charset.charset;
    if (charset != ECharset::kOther) m_scan.reset(new CChunkScan(m_set->Matcher(charset), m_set->Reported(charset)));
  }
  if (m_scan != nullptr && m_scan->Scan(m_window.data(), m_window.size()) == CChunkScan::EVerdict::kBlocked) {
    m_bKeywordHit = true;
    // The window's start, not the keyword's: a hit in the third window gives 16384.
    m_hitOffset = m_decodedBefore;
    const CString& keyword = m_scan->BlockPage().Keyword();
    Block(std::string(keyword.GetString(), static_cast<size_t>(keyword.GetLength())));
  } else {
    m_out.append(m_window);
    m_decodedBefore += m_window.size();
    m_window.clear();
    m_firstDone = true;
  }
}

void CPageStream::Block(const std::string& reason) {
  m_blocked = true;
  // Must be read before m_firstDone is set below. It decides whether the block page replaces the
  // whole body or follows windows already released.
  m_blockedFirst = !m_firstDone;
  m_reason = reason;
  const CString named(reason.data(), reason.size());
  if (m_blockedFirst) {
    m_out = CBlockPage(named).Page().GetString();
    m_outPos = 0;
  } else {
    m_out.append(BlockPageIn(m_charset.charset, named));
  }
  m_window.clear();
  m_raw.clear();
  m_rawPos = 0;
  m_done = true;
  m_firstDone = true;
}
