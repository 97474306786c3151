#include "MdbLongValueWriter.h"

#include <algorithm>

#include "LittleEndian.h"

namespace {

// What a row of a chain holds after its pointer to the next.
constexpr size_t kMaxChainChunk = CMdbPageFile::kMaxRowBytes - 4;

}  // namespace

void CMdbLongValueWriter::Append(const std::vector<uint8_t>& data, bool inlineValue, std::vector<uint8_t>& row) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  if (inlineValue) {
    Append32(row, length | kJetLongValueInline);
    Append32(row, 0);
    Append32(row, 0);
    row.insert(row.end(), data.begin(), data.end());
  } else if (data.size() <= CMdbPageFile::kMaxRowBytes) {
    const uint32_t where = m_rows.Add(data);
    Append32(row, length | kJetLongValueOneRow);
    Append32(row, where);
    Append32(row, 0);
  } else {
    // Every page of the chain first, so that each chunk can point to the next.
    const size_t chunks = (data.size() + kMaxChainChunk - 1) / kMaxChainChunk;
    std::vector<uint32_t> pages(chunks);
    for (uint32_t& p : pages) p = m_file.NewDataPage(kJetLongValueOwner);
    for (size_t k = 0; k < chunks; ++k) {
      const size_t from = k * kMaxChainChunk, to = std::min(data.size(), from + kMaxChainChunk);
      m_chunk.clear();
      Append32(m_chunk, k + 1 < chunks ? pages[k + 1] << 8 : 0);
      m_chunk.insert(m_chunk.end(), data.begin() + from, data.begin() + to);
      m_file.AddRow(pages[k], m_chunk.data(), m_chunk.size());
    }
    Append32(row, length | kJetLongValueChain);
    Append32(row, pages[0] << 8);
    Append32(row, 0);
  }
}
