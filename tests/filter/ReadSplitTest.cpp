// The verdict does not depend on how the source's reads split a page. Over
// random GBK, ASCII and UTF-16 pages and lists, for read sizes from 1 to 4096
// and with the end coming with the last bytes or on a read of its own, the
// filter blocks a page exactly when the list-order scan finds a keyword in
// the page's whole text; a blocked page arrives as its text up to the chunk
// in which the first keyword is completed, then the block page naming the
// lowest-index keyword found by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BlockPage.h"
#include "CodePage.h"
#include "FileSourceProtocol.h"
#include "support/FilterObject.h"
#include "ScanHarness.h"

namespace {

constexpr size_t kChunk = CCorvanePP::kBlockSize;

// One page: what the source delivers, and the text the consumer receives of
// it when nothing blocks it (between the two spaces).
struct CPage {
  std::string bytes;
  std::string text;
  bool wide = false;
  // Wide pages: text bytes before each code unit, one entry per unit and one more.
  std::vector<size_t> textBefore;
};

// Where each source read's chunk ends in the text.
std::vector<size_t> ChunkEnds(const CPage& page, size_t readSize) {
  const size_t r = std::min(readSize, kChunk);
  std::vector<size_t> ends;
  for (size_t delivered = std::min(r, page.bytes.size());; delivered += r) {
    delivered = std::min(delivered, page.bytes.size());
    // A wide chunk converts its whole units; an odd byte waits for the next.
    ends.push_back(page.wide ? page.textBefore[(delivered - 2) / 2] : delivered);
    if (delivered == page.bytes.size()) break;
  }
  return ends;
}

// Where each keyword first ends at a character boundary of text, by the walk
// of the narrow string's Find: SIZE_MAX when it does not occur. The empty
// keyword ends with the first byte of any text.
std::vector<size_t> FirstEnds(const std::vector<std::string>& keywords, const std::string& text) {
  std::vector<size_t> ends(keywords.size(), SIZE_MAX);
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p += AnsiCharLength(p, end)) {
    const size_t at = p - text.data();
    for (size_t k = 0; k < keywords.size(); ++k) {
      const std::string& w = keywords[k];
      if (ends[k] == SIZE_MAX && text.compare(at, w.size(), w) == 0) {
        ends[k] = at + std::max<size_t>(w.size(), 1);
      }
    }
  }
  return ends;
}

// What the consumer must receive for one read size.
std::string Expected(const CPage& page, const std::vector<std::string>& keywords,
                     const std::vector<size_t>& firstEnds, size_t readSize, bool endWithLastBytes) {
  const size_t first = *std::min_element(firstEnds.begin(), firstEnds.end());
  if (page.bytes.empty()) return " ";
  if (first == SIZE_MAX) return " " + page.text + " ";
  const std::vector<size_t> ends = ChunkEnds(page, readSize);
  size_t c = 0;
  while (ends[c] < first) ++c;
  size_t lowest = 0;
  while (firstEnds[lowest] > ends[c]) ++lowest;
  const size_t before = c == 0 ? 0 : ends[c - 1];
  const bool endInTheSameRead = endWithLastBytes && c + 1 == ends.size();
  return " " + page.text.substr(0, before) +
         CBlockPage(CString(keywords[lowest].data(), keywords[lowest].size())).Page().GetString() +
         (endInTheSameRead ? " " : "");
}

// The page (in the file at path) through a filter, from the driver's source
// protocol in reads of readSize, to a consumer that reads until the end and
// lets the next chunk come whenever the filter waits for it.
std::string RunFilter(const std::string& path, size_t pageSize, size_t readSize,
                      bool endWithLastBytes) {
  CFileSourceProtocol source(static_cast<ULONG>(readSize), !endWithLastBytes);
  std::string error;
  if (!source.Open(path, error)) return "<Open failed: " + error + ">";
  IInternetProtocol* filter = CFilterObject::Create();
  PROTOCOLFILTERDATA data = {sizeof(PROTOCOLFILTERDATA), nullptr, &source, nullptr, 0};
  std::string out;
  if (filter->Start(WSTR("http://example/"), nullptr, nullptr, PI_FILTER_MODE,
                    reinterpret_cast<HANDLE_PTR>(&data)) == S_OK) {
    char buffer[4096];
    for (size_t guard = 0; guard <= 2 * pageSize + 16; ++guard) {
      ULONG count = 0;
      const HRESULT hr = filter->Read(buffer, sizeof buffer, &count);
      out.append(buffer, count);
      if (hr == S_FALSE) break;
      if (hr == E_PENDING) {
        source.ReleaseChunk();
        continue;
      }
      if (hr != S_OK) {
        out += "<Read failed>";
        break;
      }
    }
  }
  filter->Terminate(0);
  filter->Release();
  return out;
}

class CRandomPages {
 public:
  explicit CRandomPages(unsigned seed) : m_random(seed) {}

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

  // GBK text: ASCII, double-byte characters, now and then a lone lead byte
  // or bytes no character has; no zero byte, which would end a chunk's text.
  CPage Gbk(size_t length) {
    CPage page;
    while (page.bytes.size() < length) {
      const size_t kind = Below(20);
      if (kind < 6) {
        page.bytes += Ascii();
      } else if (kind < 18) {
        page.bytes += Hanzi();
      } else if (kind == 18) {
        page.bytes += static_cast<char>(0x81 + Below(126));
      } else {
        page.bytes += static_cast<char>(Below(2) == 0 ? 0x80 : 0xFF);
      }
    }
    page.text = page.bytes;
    return page;
  }

  CPage Ascii(size_t length) {
    CPage page;
    while (page.bytes.size() < length) page.bytes += Ascii();
    page.text = page.bytes;
    return page;
  }

  // UTF-16LE with its mark, of characters that GBK holds, so that every
  // split converts to the same text.
  CPage Wide(size_t units) {
    CPage page;
    page.wide = true;
    page.bytes = "\xFF\xFE";
    page.textBefore.push_back(0);
    for (size_t u = 0; u < units; ++u) {
      const std::string narrow = Below(3) == 0 ? std::string(1, Ascii()) : Hanzi();
      WCHAR unit = 0;
      EXPECT_EQ(1, MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                       &unit, 1));
      page.bytes += static_cast<char>(unit & 0xFF);
      page.bytes += static_cast<char>(unit >> 8);
      page.text += narrow;
      page.textBefore.push_back(page.text.size());
    }
    return page;
  }

  // Keywords cut from the text at any offset (on and off character
  // boundaries, from trail bytes on), longer than a chunk, made up, empty.
  std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> list;
    const size_t count = 1 + Below(6);
    for (size_t i = 0; i < count; ++i) {
      const size_t kind = Below(24);
      if (kind == 0) {
        list.push_back(std::string());
      } else if (kind < 3 && text.size() > kChunk + 600) {
        const size_t length = kChunk + 1 + Below(500);
        list.push_back(text.substr(Below(text.size() - length), length));
      } else if (kind < 8) {
        list.push_back(FromTrailByte(text));
      } else if (kind < 20) {
        const size_t from = Below(text.size());
        list.push_back(text.substr(from, 1 + Below(8)));
      } else {
        list.push_back(Hanzi() + Hanzi());
      }
    }
    return list;
  }

 private:
  char Ascii() { return "abcdefgh <>/=\"\r\n"[Below(16)]; }
  // GB2312's first level: every byte pair is a character that converts.
  std::string Hanzi() {
    return {static_cast<char>(0xB0 + Below(0xD7 - 0xB0)), static_cast<char>(0xA1 + Below(94))};
  }
  // The bytes of the text from the second byte of one of its characters on.
  std::string FromTrailByte(const std::string& text) {
    const char* end = text.data() + text.size();
    std::vector<size_t> trails;
    for (const char* p = text.data(); p < end; p += AnsiCharLength(p, end)) {
      if (AnsiCharLength(p, end) == 2) trails.push_back(p + 1 - text.data());
    }
    if (trails.empty()) return "\xA1\xB0";
    return text.substr(trails[Below(trails.size())], 2 + Below(5));
  }

  std::mt19937 m_random;
};

// Every size up to 4096 for a page, or a sample of them: all the small ones,
// the sizes around the filter's own read, and a spread between.
std::vector<size_t> ReadSizes(bool every, size_t from) {
  std::vector<size_t> sizes;
  for (size_t s = from; s <= 4096; ++s) {
    if (every || s <= 48 || (s >= 2040 && s <= 2056) || s % 97 == 0 || s == 4096) sizes.push_back(s);
  }
  return sizes;
}

// Runs one page and list at the read sizes given, with the end coming with the
// last bytes or on a read of its own, and counts the runs whose output differs
// from the model's.
int CountDifferences(const CPage& page, const std::vector<std::string>& keywords, bool every) {
  CKeywordsScope scope(keywords);
  const std::vector<size_t> firstEnds = FirstEnds(keywords, page.text);
  int differences = 0;
  // Runs of other builds may share the temporary folder.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("corvane-read-split-" + std::to_string(std::random_device{}()) + ".html"))
                               .string();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << page.bytes;
  }
  // The mark tells a wide page only when the first read brings both its bytes.
  for (size_t size : ReadSizes(every, page.wide ? 2 : 1)) {
    // Each sampled size both ways; the sweep over every size one way or the
    // other in turn.
    const std::vector<bool> endings =
        every ? std::vector<bool>{size % 2 == 0} : std::vector<bool>{true, false};
    for (bool endWithLastBytes : endings) {
      const std::string out = RunFilter(path, page.bytes.size(), size, endWithLastBytes);
      if (out != Expected(page, keywords, firstEnds, size, endWithLastBytes)) {
        if (differences++ == 0) {
          ADD_FAILURE() << (page.wide ? "wide" : "narrow") << " page of " << page.bytes.size()
                        << " bytes, " << keywords.size() << " keywords, reads of " << size
                        << (endWithLastBytes ? ", end with the last bytes" : ", end on its own")
                        << ": received " << out.size() << " bytes";
        }
      }
    }
  }
  std::filesystem::remove(path);
  return differences;
}

TEST(ReadSplit, EveryReadSizeGivesTheVerdictOfTheWholeText) {
  CRandomPages random(20261222);
  int differences = 0;
  int blocked = 0;
  for (int round = 0; round < 24; ++round) {
    const size_t kind = round % 3;
    const CPage page = kind == 0   ? random.Gbk(2500 + random.Below(4000))
                       : kind == 1 ? random.Ascii(2500 + random.Below(4000))
                                   : random.Wide(1500 + random.Below(2000));
    const std::vector<std::string> keywords = random.List(page.text);
    const std::vector<size_t> ends = FirstEnds(keywords, page.text);
    if (*std::min_element(ends.begin(), ends.end()) != SIZE_MAX) ++blocked;
    // The first page of each kind at every size, the others at a sample.
    differences += CountDifferences(page, keywords, round < 3);
  }
  EXPECT_EQ(0, differences);
  // Both verdicts must be well represented for the comparison to mean much.
  EXPECT_GE(blocked, 6);
  EXPECT_LE(blocked, 20);
}

}  // namespace
