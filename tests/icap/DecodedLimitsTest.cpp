/*
 * Checks the limits on decoded bodies from three sides: reading a byte size or a count from text,
 * writing a size back as text, and deciding which limit a pair of decoded and encoded byte counts
 * has passed. The first two tests call free functions that share nothing; the last relies on the
 * defaults of a fresh SDecodedLimits.
 */
#include <gtest/gtest.h>

#include <string>

#include "DecodedLimits.h"

namespace {

TEST(DecodedLimits, SizesAsCicapWritesThem) {
  const struct {
    const char* text;
    bool ok;
    uint64_t size;
  } cases[] = {
      {"0", true, 0},  // the limit off
      {"1000", true, 1000},
      {"512k", true, 512 * 1024},
      {"64M", true, 64ull << 20},
      {"2G", true, 2ull << 30},
      {"1g", true, 1ull << 30},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},  // past 64 bits
      {"17179869184G", false, 0},          // past 64 bits once multiplied
      {"", false, 0},
      {"M", false, 0},
      {"-1", false, 0},
      {"1.5M", false, 0},
      {"64MB", false, 0},
      {" 64M", false, 0},
  };
  for (const auto& c : cases) {
    // A value that no row expects, so a refused text that still wrote to its output shows up.
    uint64_t size = 12345;
    EXPECT_EQ(c.ok, ParseByteSize(c.text, size)) << '"' << c.text << '"';
    EXPECT_EQ(c.ok ? c.size : 12345, size) << '"' << c.text << "\": a refused value changes nothing";
  }
  uint64_t ratio = 7;
  EXPECT_FALSE(ParseCount("100x", ratio));
  EXPECT_TRUE(ParseCount("250", ratio));
  EXPECT_EQ(250u, ratio);
}

TEST(DecodedLimits, SizesAsTheBlockPageWritesThem) {
  EXPECT_EQ("64 MiB", ByteSizeText(64ull << 20));
  EXPECT_EQ("3 GiB", ByteSizeText(3ull << 30));
  // 1536 MiB is one and a half GiB, so it stays in MiB: the unit is the largest that divides the
  // size evenly.
  EXPECT_EQ("1536 MiB", ByteSizeText(1536ull << 20));
  EXPECT_EQ("24 KiB", ByteSizeText(24 * 1024));
  EXPECT_EQ("1500 bytes", ByteSizeText(1500));
}

TEST(DecodedLimits, RatioCountsPastItsFloorOnly) {
  SDecodedLimits limits;  // 100x past 1 MiB, 64 MiB
  const uint64_t MiB = SDecodedLimits::kMiB;
  const struct {
    const char* about;
    uint64_t decoded, encoded;
    EDecodedLimit limit;
  } cases[] = {
      {"a huge ratio under the floor", MiB, 10, EDecodedLimit::kNone},
      {"exactly the ratio", 2000000, 20000, EDecodedLimit::kNone},
      {"a byte past the ratio", 2000001, 20000, EDecodedLimit::kRatio},
      {"exactly the size", 64 * MiB, 64 * MiB / 10, EDecodedLimit::kNone},
      {"a byte past the size", 64 * MiB + 1, 64 * MiB / 10, EDecodedLimit::kSize},
  };
  // At 20000 encoded bytes, 100 times is 2000000 decoded bytes: that passes, 2000001 does not.
  for (const auto& c : cases) EXPECT_EQ(c.limit, limits.Passed(c.decoded, c.encoded)) << c.about;
}

}  // namespace
