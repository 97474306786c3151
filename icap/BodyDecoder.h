// The Content-Encoding of a response body taken off in a stream, so a page is
// scanned (and sent on) as text however large it is.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

enum class EContentCoding { kIdentity, kGzip, kDeflate, kUnsupported };

// The coding a Content-Encoding value names; null, empty and "identity" are
// kIdentity; anything else than one gzip or deflate (br, a list) is kUnsupported.
EContentCoding ContentCodingFromHeader(const char* value);

class CBodyDecoder {
 public:
  explicit CBodyDecoder(EContentCoding coding);
  ~CBodyDecoder();
  CBodyDecoder(const CBodyDecoder&) = delete;
  CBodyDecoder& operator=(const CBodyDecoder&) = delete;

  // Decodes from in into out, as far as either reaches. consumed and produced
  // say how far; what follows the end of the stream is taken and dropped.
  // A deflate body is told apart by its first two bytes: until they are
  // offered together, nothing is taken. False
  // once the stream is corrupt (Error() says why); nothing more comes then.
  bool Decode(const char* in, size_t inLength, size_t& consumed, char* out, size_t outCapacity,
              size_t& produced);

  // The compressed stream reached its end (always false for identity). A
  // body that ends before that was cut short.
  bool Ended() const { return m_ended; }
  bool Failed() const { return !m_error.empty(); }
  const std::string& Error() const { return m_error; }
  EContentCoding Coding() const { return m_coding; }

 private:
  bool Start(const unsigned char* first, size_t length);

  EContentCoding m_coding;
  z_stream m_zs{};
  bool m_started = false;
  bool m_ended = false;
  std::string m_error;
};
