/*
 * Decides whether a list can use the rare-byte test: picks the kernel for the level and keeps it
 * only if each keyword has a rare byte.
 */
#include "RareBytes.h"

void CRareBytes::Build(const std::vector<KeywordEntry>& entries, const char* pool,
                       EVectorLevel level) {
  static constexpr CKernel<AnyKernel> kernels[] = {
#ifdef CORVANE_X86
      {EVectorLevel::kAvx2, &AnyAvx2},
#endif
      {EVectorLevel::kScalar, nullptr},
  };
  // Cleared first, so that each early return leaves the test inactive after a rebuild too.
  m_any = nullptr;
  const AnyKernel any = PickKernel(kernels, level);
  if (any == nullptr || entries.empty()) return;
  for (const KeywordEntry& e : entries) {
    const auto* k = reinterpret_cast<const unsigned char*>(pool + e.offset);
    bool rare = false;
    for (uint32_t i = 0; i < e.length && !rare; ++i) rare = IsRare(k[i]);
    if (!rare) return;
  }
  m_any = any;
}
