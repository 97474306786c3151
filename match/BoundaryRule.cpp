/*
 * Sets up a boundary rule per encoding, with the lead bytes looked up once into a table that the
 * walks then use.
 */
#include "BoundaryRule.h"

#include "CodePage.h"

CBoundaryRule::CBoundaryRule(EEncoding encoding) : m_encoding(encoding) {
  for (int b = 0; b < 256; ++b) {
    // For other encodings the table is all false; Next tests GB18030's lead range itself.
    m_lead[b] = encoding == EEncoding::kLeadBytes && IsAnsiLeadByte(static_cast<unsigned char>(b));
  }
}

CBoundaryRule CBoundaryRule::AnsiCodePage() { return CBoundaryRule(EEncoding::kLeadBytes); }
CBoundaryRule CBoundaryRule::Gb18030() { return CBoundaryRule(EEncoding::kGb18030); }
CBoundaryRule CBoundaryRule::Utf8() { return CBoundaryRule(EEncoding::kUtf8); }
CBoundaryRule CBoundaryRule::Utf16Le() { return CBoundaryRule(EEncoding::kUtf16Le); }
CBoundaryRule CBoundaryRule::Utf16Be() { return CBoundaryRule(EEncoding::kUtf16Be); }
