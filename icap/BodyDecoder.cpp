#include "BodyDecoder.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

EContentCoding ContentCodingFromHeader(const char* value) {
  if (value == nullptr) return EContentCoding::kIdentity;
  std::string name;
  for (const char* p = value; *p != '\0'; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  if (name.empty() || name == "identity") return EContentCoding::kIdentity;
  if (name == "gzip" || name == "x-gzip") return EContentCoding::kGzip;
  if (name == "deflate") return EContentCoding::kDeflate;
  return EContentCoding::kUnsupported;
}

CBodyDecoder::CBodyDecoder(EContentCoding coding) : m_coding(coding) {
  if (coding == EContentCoding::kUnsupported) m_error = "unsupported content coding";
}

CBodyDecoder::~CBodyDecoder() {
  if (m_started) inflateEnd(&m_zs);
}

bool CBodyDecoder::Start(const unsigned char* first, size_t length) {
  // gzip: the gzip wrapper only. deflate: servers send the zlib wrapper (as
  // HTTP means it) or a raw stream; the zlib header's check tells them apart.
  int windowBits = 15 + 16;
  if (m_coding == EContentCoding::kDeflate) {
    if (length < 2) return true;  // wait for the header
    const bool zlibHeader = (first[0] & 0x0F) == 8 && ((first[0] << 8) | first[1]) % 31 == 0;
    windowBits = zlibHeader ? 15 : -15;
  }
  if (inflateInit2(&m_zs, windowBits) != Z_OK) {
    m_error = "zlib could not start";
    return false;
  }
  m_started = true;
  return true;
}

bool CBodyDecoder::Decode(const char* in, size_t inLength, size_t& consumed, char* out, size_t outCapacity,
                          size_t& produced) {
  consumed = 0;
  produced = 0;
  if (Failed()) return false;
  if (m_coding == EContentCoding::kIdentity) {
    const size_t n = std::min(inLength, outCapacity);
    std::memcpy(out, in, n);
    consumed = produced = n;
    return true;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in);
  if (!m_started) {
    if (!Start(bytes, inLength)) return false;
    if (!m_started) return true;
  }
  for (;;) {
    // A gzip body may hold several members, one after another; anything else
    // after the end of the stream is not part of the page.
    if (m_ended) {
      const bool nextMember = m_coding == EContentCoding::kGzip && inLength - consumed >= 2 &&
                              bytes[consumed] == 0x1F && bytes[consumed + 1] == 0x8B;
      if (!nextMember) {
        if (inLength - consumed >= 2 || m_coding != EContentCoding::kGzip) consumed = inLength;
        break;
      }
      inflateReset(&m_zs);
      m_ended = false;
    }
    if (consumed == inLength || produced == outCapacity) break;
    m_zs.next_in = const_cast<Bytef*>(bytes + consumed);
    m_zs.avail_in = static_cast<uInt>(std::min<size_t>(inLength - consumed, UINT_MAX));
    m_zs.next_out = reinterpret_cast<Bytef*>(out + produced);
    m_zs.avail_out = static_cast<uInt>(std::min<size_t>(outCapacity - produced, UINT_MAX));
    const uInt inBefore = m_zs.avail_in, outBefore = m_zs.avail_out;
    const int rc = inflate(&m_zs, Z_NO_FLUSH);
    consumed += inBefore - m_zs.avail_in;
    produced += outBefore - m_zs.avail_out;
    if (rc == Z_STREAM_END) {
      m_ended = true;
    } else if (rc == Z_BUF_ERROR) {
      break;  // needs more input or more room; neither is an error
    } else if (rc != Z_OK) {
      m_error = m_zs.msg != nullptr ? m_zs.msg : "corrupt compressed data";
      return false;
    }
  }
  return true;
}
