/*
 * Checks the COM support that the other code gets through Platform.h: raising an HRESULT must
 * throw a _com_error with the same code. The Windows part covers string conversion, the
 * missing-argument value and failed creation.
 */
#include <gtest/gtest.h>

#include "Platform.h"

namespace {

TEST(ComSupport, IssueErrorRaisesTheCode) {
  try {
    _com_issue_error(E_OUTOFMEMORY);
    FAIL() << "no _com_error raised";
  } catch (const _com_error& e) {
    EXPECT_EQ(E_OUTOFMEMORY, e.Error());
  }
}

#ifdef _WIN32
// The pieces mingw-w64's COM support headers need from a library it lacks.

TEST(ComSupport, StringsConvertThroughTheAnsiCodePage) {
  // The literal is split because a hexadecimal escape would take the following a as one more
  // digit. The three bytes become two UTF-16 units.
  _bstr_t text("\xD6\xD0" "a");  // 中a
  ASSERT_EQ(2u, text.length());
  EXPECT_EQ(0x4E2D, static_cast<const wchar_t*>(text)[0]);
  EXPECT_STREQ("\xD6\xD0" "a", static_cast<const char*>(text));

  _variant_t value("\xCE\xC4");  // 文
  ASSERT_EQ(VT_BSTR, value.vt);
  EXPECT_EQ(0x6587, value.bstrVal[0]);
  EXPECT_EQ(1u, SysStringLen(value.bstrVal));
}

TEST(ComSupport, IssueErrorExRaisesTheCode) {
  EXPECT_THROW(_com_issue_errorex(E_FAIL, nullptr, IID_IUnknown), _com_error);
}

TEST(ComSupport, MissingArgumentIsParamNotFound) {
  EXPECT_EQ(VT_ERROR, vtMissing.vt);
  EXPECT_EQ(DISP_E_PARAMNOTFOUND, vtMissing.scode);
}

TEST(ComSupport, SmartPointerRaisesWhenCreationFails) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  try {
    // CLSID_NULL names no class, so the constructor has to throw.
    _com_ptr_t<_com_IIID<IUnknown, &IID_IUnknown>> object(CLSID_NULL);
    ADD_FAILURE() << "no _com_error raised";
  } catch (const _com_error& e) {
    EXPECT_TRUE(FAILED(e.Error()));
  }
  CoUninitialize();
}
#endif

}  // namespace
