// One response body on its way through the service: taken in as it arrives,
// decoded, cut into fixed windows, scanned, and released window by window,
// with bounded memory. Knows nothing of c-icap, so tests drive it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "BodyDecoder.h"
#include "CharsetSniffer.h"
#include "DecodedLimits.h"
#include "KeywordSet.h"
#include "ChunkScan.h"

class CPageStream {
 public:
  // Bytes of decoded body per window. The first window is scanned while the
  // response headers are still held; later hits keep the windows before them.
  static constexpr size_t kWindow = 8192;
  // Limits of what waits: encoded input not yet decoded, output not yet sent.
  static constexpr size_t kInputLimit = 64 * 1024;
  static constexpr size_t kOutputLimit = 64 * 1024;

  // A page scanned with set. contentType and contentEncoding are the response
  // headers (null when absent); a decoded body that grows past limits is refused.
  CPageStream(std::shared_ptr<const CKeywordSet> set, ECharset fallback, const char* contentType,
              const char* contentEncoding, const SDecodedLimits& limits);
  // A page that is refused whatever it holds: the block page names reason
  // (GBK text), for when there is no list to scan with.
  explicit CPageStream(const std::string& reason);
  CPageStream(const CPageStream&) = delete;
  CPageStream& operator=(const CPageStream&) = delete;

  // Takes what it has room for and returns how much; after a block it takes
  // everything and drops it.
  size_t Take(const char* data, size_t length);
  // The body has ended: scans what is left.
  void End();
  // Copies up to capacity bytes of output; -1 once the output is complete.
  long Give(char* out, size_t capacity);

  // The first window has its verdict, so the headers can go: they are final.
  bool Decided() const { return m_firstDone; }
  // The body is now the GB2312 block page alone (headers must say so).
  bool BlockedFirst() const { return m_blocked && m_blockedFirst; }
  bool Blocked() const { return m_blocked; }
  // The keyword (GBK) or the reason the block page names.
  const std::string& BlockReason() const { return m_reason; }
  // Blocked for a keyword, rather than for what could not be scanned.
  bool KeywordHit() const { return m_bKeywordHit; }
  // The limit a decoded body was blocked at; kNone for any other outcome.
  EDecodedLimit DecodedLimit() const { return m_decodedLimit; }
  // How far decoding went: encoded bytes taken off, decoded bytes made.
  uint64_t EncodedBytes() const { return m_encodedTotal; }
  uint64_t DecodedBytes() const { return m_decodedTotal; }
  // The charset chosen at the first window; kOther pages pass unscanned.
  const SCharsetChoice& Charset() const { return m_charset; }
  bool Decoded() const { return m_decoder.Coding() != EContentCoding::kIdentity; }
  // No more output will be added: all input is decoded, or the page is
  // blocked. Only then is the outcome known; until then input may still wait
  // behind output that the client has not read.
  bool Finished() const { return m_done; }
  // Finished, and the compressed body ended before its stream did.
  bool CutShort() const;
  // Offset in the decoded body of the window that had the hit.
  size_t HitWindowOffset() const { return m_hitOffset; }

 private:
  size_t Pending() const { return m_out.size() - m_outPos; }
  void Pump();
  void ScanWindow();
  // The rest of the page is the block page naming reason (GBK text).
  void Block(const std::string& reason);

  std::shared_ptr<const CKeywordSet> m_set;
  SDecodedLimits m_limits;
  CCharsetSniffer m_sniffer;
  std::string m_contentType;
  bool m_hasContentType;
  CBodyDecoder m_decoder;
  std::unique_ptr<CChunkScan> m_scan;
  SCharsetChoice m_charset{ECharset::kOther, "", ""};

  std::string m_raw;  // encoded input from m_rawPos on
  size_t m_rawPos = 0;
  std::string m_window;
  size_t m_decodedBefore = 0;  // decoded bytes before m_window
  std::string m_out;           // output from m_outPos on
  size_t m_outPos = 0;
  uint64_t m_encodedTotal = 0;
  uint64_t m_decodedTotal = 0;

  bool m_ended = false;     // all input is in
  bool m_done = false;      // no more output will be added
  bool m_firstDone = false;
  bool m_blocked = false;
  bool m_blockedFirst = false;
  bool m_bKeywordHit = false;
  EDecodedLimit m_decodedLimit = EDecodedLimit::kNone;
  size_t m_hitOffset = 0;
  std::string m_reason;
};
