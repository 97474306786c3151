/*
 * Checks that CBodyDecoder gives back the original text however its input and output are cut up.
 * Compress makes gzip, zlib or raw deflate streams from the repeatable text of Text, and DecodeAll
 * pumps them through a decoder in pieces and joins what comes out. The tests then read Ended and
 * Failed, which tell a complete stream, a corrupt one and a cut one apart. A decoder carries state
 * between calls, so each stream gets a fresh one.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "BodyDecoder.h"

namespace {

// windowBits: 15 zlib, -15 raw deflate, 31 gzip.
std::string Compress(const std::string& text, int windowBits) {
  z_stream zs{};
  EXPECT_EQ(Z_OK, deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
  // deflateBound covers the worst case for the whole text in one call, so the single Z_FINISH
  // below must return Z_STREAM_END.
  std::string out(deflateBound(&zs, text.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&zs, Z_FINISH));
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string Text(size_t n) {
  std::string text;
  for (size_t i = 0; text.size() < n; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the page\n";
  text.resize(n);
  return text;
}

// Feeds input in pieces of `in` bytes into an output of `out` bytes at a
// time; what is not taken is offered again with the next piece, as the
// service's input buffer does.
std::string DecodeAll(CBodyDecoder& decoder, const std::string& input, size_t in, size_t out) {
  std::string result;
  std::string buffer(out, '\0');
  size_t pos = 0, offer = in;
  for (int guard = 0; guard < 10000000; ++guard) {
    const size_t offered = std::min(offer, input.size() - pos);
    size_t consumed = 0, produced = 0;
    if (!decoder.Decode(input.data() + pos, offered, consumed, &buffer[0], out, produced)) break;
    pos += consumed;
    result.append(buffer, 0, produced);
    // No progress means the decoder wants more than it was offered. With pieces of 1 byte the
    // offer grows to 2, then 3, until something is taken, and then drops back to 1; once it
    // reaches the end of the input, there is nothing more to add.
    if (consumed == 0 && produced == 0) {
      if (pos + offered == input.size()) break;
      offer += in;
    } else {
      offer = in;
    }
  }
  return result;
}

TEST(BodyDecoder, SameTextWhateverTheSplits) {
  // 70000 is more than the largest output piece, 65536, so even that one takes more than one call.
  const std::string text = Text(70000);
  const struct {
    EContentCoding coding;
    int windowBits;
  } codings[] = {{EContentCoding::kGzip, 31}, {EContentCoding::kDeflate, 15}, {EContentCoding::kDeflate, -15}};
  for (const auto& c : codings) {
    const std::string encoded = Compress(text, c.windowBits);
    for (size_t in : {size_t(1), size_t(7), size_t(4096), encoded.size()}) {
      for (size_t out : {size_t(1), size_t(100), size_t(65536)}) {
        CBodyDecoder decoder(c.coding);
        EXPECT_EQ(text, DecodeAll(decoder, encoded, in, out)) << c.windowBits << " in " << in << " out " << out;
        EXPECT_TRUE(decoder.Ended());
        EXPECT_FALSE(decoder.Failed());
      }
    }
  }
}

TEST(BodyDecoder, GzipMembersFollowEachOther) {
  CBodyDecoder decoder(EContentCoding::kGzip);
  EXPECT_EQ("first second", DecodeAll(decoder, Compress("first ", 31) + Compress("second", 31), 5, 3));
}

TEST(BodyDecoder, CorruptAndShortStreams) {
  std::string corrupt = Compress(Text(5000), 31);
  // Offset 20 lies past the ten-byte gzip header, so the damage hits the compressed data.
  corrupt[20] ^= 0x55;
  corrupt[21] ^= 0x55;
  CBodyDecoder bad(EContentCoding::kGzip);
  DecodeAll(bad, corrupt, 100, 100);
  EXPECT_TRUE(bad.Failed());
  EXPECT_FALSE(bad.Error().empty());

  const std::string whole = Compress(Text(5000), 31);
  CBodyDecoder cut(EContentCoding::kGzip);
  // How much of half a stream decodes is not fixed, so just the first 100 characters are compared.
  EXPECT_EQ(Text(5000).substr(0, 100), DecodeAll(cut, whole.substr(0, whole.size() / 2), 64, 100).substr(0, 100));
  EXPECT_FALSE(cut.Ended());
  EXPECT_FALSE(cut.Failed());
}

TEST(BodyDecoder, IdentityCopies) {
  CBodyDecoder decoder(EContentCoding::kIdentity);
  EXPECT_EQ(std::string("abc\0def", 7), DecodeAll(decoder, std::string("abc\0def", 7), 2, 3));
}

TEST(BodyDecoder, CodingFromHeader) {
  const struct {
    const char* header;
    EContentCoding coding;
  } cases[] = {{nullptr, EContentCoding::kIdentity}, {"", EContentCoding::kIdentity},
               {"identity", EContentCoding::kIdentity}, {"gzip", EContentCoding::kGzip},
               {" X-GZIP ", EContentCoding::kGzip}, {"deflate", EContentCoding::kDeflate},
               {"br", EContentCoding::kUnsupported}, {"gzip, br", EContentCoding::kUnsupported}};
  for (const auto& c : cases) EXPECT_EQ(c.coding, ContentCodingFromHeader(c.header)) << (c.header ? c.header : "null");
  // An unsupported coding counts as failed from construction, before a Decode call.
  CBodyDecoder br(EContentCoding::kUnsupported);
  EXPECT_TRUE(br.Failed());
}

}  // namespace
