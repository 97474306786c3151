// How far a compressed body may grow as it is decoded. A megabyte of gzip can
// hold a gigabyte of zeros: decoded and sent on, it costs seconds of CPU and a
// thousand times the bandwidth behind the proxy, so such a body is refused.
#pragma once

#include <cstdint>
#include <string>

enum class EDecodedLimit { kNone, kRatio, kSize };

struct SDecodedLimits {
  static constexpr uint64_t kMiB = 1024 * 1024;

  // 0 turns a limit off.
  uint64_t maxRatio = 100;       // decoded bytes per encoded byte
  uint64_t maxSize = 64 * kMiB;  // decoded bytes
  // The ratio is judged only once the body has decoded past this. Its first
  // bytes always decode to many times their size (a gzip header, then a run
  // of markup), and a small page of repeated markup reaches 300x; neither
  // costs anything. Past the floor the ratio is that of the whole body so far,
  // which no short run moves far, and a bomb is caught within a megabyte of
  // output. A bomb that pads itself with incompressible bytes to keep its
  // ratio low still meets maxSize.
  uint64_t ratioFloor = kMiB;

  // The limit passed by a body that has decoded to `decoded` bytes from
  // `encoded` ones; kNone while it is within both.
  EDecodedLimit Passed(uint64_t decoded, uint64_t encoded) const;
  // What the block page and the log say of limit, in UTF-8.
  std::string Reason(EDecodedLimit limit) const;
};

// A count in decimal digits alone. False for anything else, or past 64 bits.
bool ParseCount(const std::string& text, uint64_t& value);
// A size as c-icap's size directives write it: bytes, or a k, M or G suffix
// (times 1024, 1024^2, 1024^3; either case).
bool ParseByteSize(const std::string& text, uint64_t& size);
// "64 MiB", "512 KiB", "1000 bytes": the largest unit that writes size whole.
std::string ByteSizeText(uint64_t size);
