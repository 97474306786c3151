// The OLE Automation pieces that later code (the native database backend
// hands binary fields over as byte arrays) relies on, checked in both builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Platform.h"

namespace {

TEST(OleAuto, BstrCarriesItsByteLengthBeforeTheCharacters) {
  BSTR text = SysAllocStringLen(WSTR("ab\0c"), 4);
  ASSERT_NE(nullptr, text);
  uint32_t prefix;
  // The characters start where the BSTR pointer points, so the length lies in the four bytes just
  // below it; memcpy reads them without casting to an integer pointer.
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, sizeof prefix);
  // Four 16-bit units make 8 bytes: the NUL inside the string counts, the terminator checked at
  // text[4] does not.
  EXPECT_EQ(8u, prefix);
  EXPECT_EQ(4u, SysStringLen(text));
  EXPECT_EQ(0, text[4]);
  SysFreeString(text);

  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  EXPECT_EQ(0u, SysStringLen(nullptr));
  SysFreeString(nullptr);
}

TEST(OleAuto, ByteArrayHoldsItsBytesAndStaysWhileLocked) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 3);
  ASSERT_NE(nullptr, array);
  EXPECT_EQ(3u, array->rgsabound[0].cElements);
  void* data = nullptr;
  ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
  std::memcpy(data, "\x01\x02\x03", 3);
  // The refused destroy leaves the array whole, so it can still be unlocked and handed to the
  // VARIANT below.
  EXPECT_EQ(static_cast<HRESULT>(0x8002000DU), SafeArrayDestroy(array));  // DISP_E_ARRAYISLOCKED
  ASSERT_EQ(S_OK, SafeArrayUnaccessData(array));

  VARIANT value;
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  EXPECT_EQ(S_OK, VariantClear(&value));  // frees the array
  EXPECT_EQ(VT_EMPTY, value.vt);
}

TEST(OleAuto, DecimalConvertsInPlace) {
  VARIANT value;
  VariantInit(&value);
  value.decVal.scale = 1;
  value.decVal.sign = DECIMAL_NEG;
  value.decVal.Hi32 = 0;
  value.decVal.Lo64 = 25;
  // The tag overlaps the decimal's first word, so it is set last. 25 at scale 1, negative, is
  // -2.5.
  value.vt = VT_DECIMAL;
  ASSERT_EQ(S_OK, VariantChangeType(&value, &value, 0, VT_R8));
  EXPECT_EQ(VT_R8, value.vt);
  EXPECT_EQ(-2.5, value.dblVal);
}

}  // namespace
