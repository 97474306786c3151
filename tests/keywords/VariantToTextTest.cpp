/*
 * Checks the text that VariantToText gives for a VARIANT of each listed tag, and the error it
 * raises for the few values it refuses. Small factories return functions that write a tag and a
 * value into a VARIANT; a table pairs each with its expected text or HRESULT. One loop runs the
 * table, filling a new CVariant per row, converting it and comparing its bytes with a copy taken
 * before the call. A second test steps through the whole range of valid dates and looks only at
 * the length of the text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Variant.h"
#include "VariantToText.h"

namespace {

class CByteArray {
 public:
  explicit CByteArray(ULONG count) : m_array(SafeArrayCreateVector(VT_UI1, 0, count)) {}
  // After Release the pointer is null, which SafeArrayDestroy accepts, so the temporary in the
  // "byte array" row ends without touching the array it gave away.
  ~CByteArray() { SafeArrayDestroy(m_array); }
  // A copy would hold the same pointer, and the two destructors would destroy one array twice.
  CByteArray(const CByteArray&) = delete;
  CByteArray& operator=(const CByteArray&) = delete;
  SAFEARRAY* Get() { return m_array; }
  // Handed to a VARIANT that frees it.
  SAFEARRAY* Release() {
    SAFEARRAY* array = m_array;
    m_array = nullptr;
    return array;
  }
  SAFEARRAY** Address() { return &m_array; }

 private:
  SAFEARRAY* m_array;
};

using Fill = std::function<void(VARIANT&)>;

// A row uses either text or error: rows that expect an error pass nullptr as text, which the loop
// then never reads.
struct Case {
  const char* what;
  Fill fill;
  const char* text;        // expected text, when no error is expected
  HRESULT error = S_OK;    // expected _com_error
};

// Sets nothing but the tag, so the value field stays as the new CVariant left it. It serves rows
// whose expected text does not depend on a value.
Fill Tag(VARTYPE vt) {
  return [vt](VARIANT& v) { v.vt = vt; };
}
Fill I2(SHORT x) {
  return [x](VARIANT& v) { v.vt = VT_I2; v.iVal = x; };
}
Fill I4(LONG x) {
  return [x](VARIANT& v) { v.vt = VT_I4; v.lVal = x; };
}
Fill R4(float x) {
  return [x](VARIANT& v) { v.vt = VT_R4; v.fltVal = x; };
}
Fill R8(double x) {
  return [x](VARIANT& v) { v.vt = VT_R8; v.dblVal = x; };
}
// The argument is the stored integer, in units of 1/10000: 123450 stands for 12.345 and -50 for
// -0.005.
Fill Cy(LONGLONG tenThousandths) {
  return [tenThousandths](VARIANT& v) { v.vt = VT_CY; v.cyVal.int64 = tenThousandths; };
}
// The whole part counts days from 1899-12-30, and the fraction is a time of day that runs forward
// even when the number is negative: -1.25 is day -1, 1899-12-29, at 06:00, not 18:00 of the day
// before.
Fill Date(double x) {
  return [x](VARIANT& v) { v.vt = VT_DATE; v.date = x; };
}
Fill Bool(VARIANT_BOOL x) {
  return [x](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = x; };
}
// The low 64 bits go to Lo64, the high 32 to Hi32.
Fill Decimal(BYTE scale, BYTE sign, ULONG hi, ULONGLONG lo) {
  // Captured by value, because the returned function runs in the loop, long after these parameters
  // are gone.
  return [=](VARIANT& v) {
    v.decVal.scale = scale;
    v.decVal.sign = sign;
    v.decVal.Hi32 = hi;
    v.decVal.Lo64 = lo;
    v.vt = VT_DECIMAL;  // over the decimal's reserved word
  };
}
Fill Bstr(const WCHAR* text, UINT length) {
  return [=](VARIANT& v) {
    v.vt = VT_BSTR;
    // The explicit length keeps an embedded NUL inside the BSTR, which "ab\0cd" with length 5
    // needs. A null text gives a null BSTR, a different input from the allocated string of length
    // 0, though both rows expect empty text.
    v.bstrVal = text != nullptr ? SysAllocStringLen(text, length) : nullptr;
  };
}
// Fills the whole 8-byte value field, then sets the tag.
Fill Raw(VARTYPE vt, ULONGLONG bits) {
  // Writing all 8 bytes lets a row put noise above a narrower value: VT_INT over
  // 0x123456780000002A must give 42, from the low 32 bits alone.
  return [=](VARIANT& v) { v.vt = vt; v.ullVal = bits; };
}

// The byte 0xFF in each width.
constexpr ULONGLONG kAllOnes = ~0ULL;

TEST(VariantToText, EveryTagGivesItsText) {
  // Static, so that the rows' lambdas can take its address without capturing it.
  static LONG referencedLong = 7;
  static BSTR nullBstr = nullptr;
  // Stays the owner of the array that the by-reference row points at; that VARIANT holds just the
  // address of referencedArray. Declared before the table, it outlives every use.
  CByteArray referencedBytes(4);
  SAFEARRAY* referencedArray = referencedBytes.Get();
  static char narrow[] = "narrow";
  static WCHAR wide[] = {'w', 'i', 'd', 'e', 0};

  // Dates outside the valid range expect empty text, not an error, and the range is judged before
  // rounding: 2958465.000001 is under a tenth of a second past the last valid value, yet gives "".
  // Inside the range, seconds round to the nearest and may carry: 86399.6 seconds into 2000-01-01
  // becomes midnight of 2000-01-02.
  const std::vector<Case> cases = {
      {"empty", Tag(VT_EMPTY), ""},
      {"null", Tag(VT_NULL), ""},

      {"short negative", I2(-5), "-5"},
      {"short lowest", I2(-32768), "-32768"},
      {"long", I4(42), "42"},
      {"long lowest", I4(-2147483647 - 1), "-2147483648"},

      {"single", R4(2.5f), "2.5000"},
      {"single rounds to 4 places", R4(-0.125f), "-0.1250"},
      {"double", R8(2.5), "2.50000000"},
      {"double too small for 8 places", R8(1e-9), "0.00000000"},
      {"double negative", R8(-123.456), "-123.45600000"},

      {"currency positive fractional", Cy(123450), "12.345"},
      {"currency negative fractional", Cy(-123450), "-12.345"},
      {"currency trailing zeros dropped", Cy(125000), "12.5"},
      {"currency whole", Cy(1000000), "100"},
      {"currency zero", Cy(0), "0"},
      {"currency smallest unit", Cy(1), "0.0001"},
      {"currency negative below one", Cy(-50), "-0.005"},
      {"currency highest", Cy(std::numeric_limits<LONGLONG>::max()), "922337203685477.5807"},
      {"currency lowest", Cy(std::numeric_limits<LONGLONG>::min()), "-922337203685477.5808"},

      {"date zero", Date(0.0), "1899-12-30 00:00:00"},
      {"date noon", Date(1.5), "1899-12-31 12:00:00"},
      {"date negative, time counted forward", Date(-1.25), "1899-12-29 06:00:00"},
      {"date negative within day 0", Date(-0.5), "1899-12-30 12:00:00"},
      {"date 2000", Date(36526.0), "2000-01-01 00:00:00"},
      {"date leap day 2000", Date(36585.0), "2000-02-29 00:00:00"},
      {"date leap day 1600", Date(-109512.0), "1600-02-29 00:00:00"},
      {"date leap day 400", Date(-547803.0), "0400-02-29 00:00:00"},
      {"date 1900 is no leap year: day 60", Date(60.0), "1900-02-28 00:00:00"},
      {"date 1900 is no leap year: day 61", Date(61.0), "1900-03-01 00:00:00"},
      {"date before the Gregorian reform", Date(-115869.0), "1582-10-04 00:00:00"},
      {"date first valid", Date(-657434.0), "0100-01-01 00:00:00"},
      {"date last valid", Date(2958465.0), "9999-12-31 00:00:00"},
      {"date last day with time", Date(2958464.0 + 86399.0 / 86400.0), "9999-12-30 23:59:59"},
      {"date after the last valid", Date(2958465.5), ""},
      {"date just after the last valid, before rounding", Date(2958465.000001), ""},
      {"date before the first valid", Date(-657434.5), ""},
      {"date time after the first day's midnight", Date(-657434.25), ""},
      {"date NaN", Date(std::nan("")), ""},
      {"date infinite", Date(std::numeric_limits<double>::infinity()), ""},
      {"date rounds into the next day", Date(0.99999999), "1899-12-31 00:00:00"},
      {"date under half a second before midnight", Date(36526.0 + 86399.6 / 86400.0), "2000-01-02 00:00:00"},
      {"date rounds to the nearest second", Date(36526.0 + 3661.4 / 86400.0), "2000-01-01 01:01:01"},
      {"date negative rounds away from zero", Date(-1.0 - 59.6 / 86400.0), "1899-12-29 00:01:00"},

      {"string", Bstr(WSTR("abc"), 3), "abc"},
      {"string in the ANSI code page", Bstr(WSTR("\u4E2D\u6587"), 2), "\xD6\xD0\xCE\xC4"},
      {"string stops at an embedded NUL", Bstr(WSTR("ab\0cd"), 5), "ab"},
      {"string with a character the code page lacks", Bstr(WSTR("a\u0E01b"), 3), "a?b"},
      {"string with a character beyond 16 bits", Bstr(WSTR("a\U0001F600b"), 4), "a??b"},
      {"string empty", Bstr(WSTR(""), 0), ""},
      {"string null", Bstr(nullptr, 0), ""},

      {"dispatch", Tag(VT_DISPATCH), "UN_KNOW"},
      {"error", Raw(VT_ERROR, 0x80020004U), "UN_KNOW"},
      {"variant", Tag(VT_VARIANT), "UN_KNOW"},
      {"unknown", Tag(VT_UNKNOWN), "UN_KNOW"},
      {"tag 15", Tag(15), "UN_KNOW"},

      {"bool true", Bool(VARIANT_TRUE), "TRUE"},
      {"bool 1 is true", Bool(1), "TRUE"},
      {"bool false", Bool(VARIANT_FALSE), "FALSE"},

      {"decimal", Decimal(3, 0, 0, 12345), "12.34500000"},
      {"decimal negative", Decimal(3, DECIMAL_NEG, 0, 12345), "-12.34500000"},
      {"decimal using all 96 bits", Decimal(0, 0, 0xFFFFFFFFU, kAllOnes),
       "79228162514264337593543950336.00000000"},
      {"decimal finest scale", Decimal(28, 0, 0, 1), "0.00000000"},
      {"decimal scale beyond 28", Decimal(29, 0, 0, 1), nullptr, E_INVALIDARG},
      {"decimal sign other than negative", Decimal(2, 1, 0, 1), nullptr, E_INVALIDARG},

      {"signed byte", Raw(VT_I1, 0xFF), "-1"},
      {"signed byte highest", Raw(VT_I1, 0x7F), "127"},
      {"byte", Raw(VT_UI1, 0xFF), "255"},
      {"unsigned short", Raw(VT_UI2, 0xFFFF), "65535"},
      {"unsigned long", Raw(VT_UI4, 0xFFFFFFFFU), "4294967295"},
      {"unsigned long ignores the upper bytes", Raw(VT_UI4, kAllOnes), "4294967295"},
      {"64-bit beyond 32 bits", Raw(VT_I8, 4294967296ULL), "4294967296"},
      {"64-bit negative", Raw(VT_I8, kAllOnes), "-1"},
      {"64-bit lowest", Raw(VT_I8, 0x8000000000000000ULL), "-9223372036854775808"},
      {"unsigned 64-bit highest", Raw(VT_UI8, kAllOnes), "18446744073709551615"},
      {"int is signed 32-bit", Raw(VT_INT, 0xFFFFFFFFU), "-1"},
      {"int ignores the upper bytes", Raw(VT_INT, 0x123456780000002AULL), "42"},
      {"unsigned int", Raw(VT_UINT, 0xFFFFFFFFU), "4294967295"},

      {"void pads to 8", Raw(VT_VOID, 0xDEADBEEF00001234ULL), "    1234"},
      {"void low 32 bits in lower-case hex", Raw(VT_VOID, 0x1ABCDEF12ULL), "abcdef12"},

      {"hresult", Raw(VT_HRESULT, 0), "UN_KNOW"},
      {"ptr", Tag(VT_PTR), "UN_KNOW"},
      {"safearray", Tag(VT_SAFEARRAY), "UN_KNOW"},
      {"carray", Tag(VT_CARRAY), "UN_KNOW"},
      {"userdefined", Tag(VT_USERDEFINED), "UN_KNOW"},

      // Neither build's platform converts these in a VARIANT.
      {"narrow string pointer", [](VARIANT& v) { v.vt = VT_LPSTR; v.byref = narrow; }, nullptr,
       DISP_E_BADVARTYPE},
      {"wide string pointer", [](VARIANT& v) { v.vt = VT_LPWSTR; v.byref = wide; }, nullptr,
       DISP_E_BADVARTYPE},

      {"tag 32", Tag(32), "UN_KNOW"},
      {"record", Tag(VT_RECORD), "UN_KNOW"},
      {"filetime", Tag(VT_FILETIME), "UN_KNOW"},
      {"blob", Tag(VT_BLOB), "[BLOB]"},
      {"blob object", Tag(VT_BLOB_OBJECT), "[BLOB]"},
      {"clsid", Tag(VT_CLSID), "UN_KNOW"},
      {"byte array", [](VARIANT& v) { v.vt = VT_ARRAY | VT_UI1; v.parray = CByteArray(3).Release(); },
       "[BLOB]"},
      {"byte array by reference",
       [&](VARIANT& v) { v.vt = VT_ARRAY | VT_UI1 | VT_BYREF; v.pparray = &referencedArray; }, "UN_KNOW"},
      {"long by reference", [](VARIANT& v) { v.vt = VT_I4 | VT_BYREF; v.plVal = &referencedLong; },
       "UN_KNOW"},
      {"string by reference", [](VARIANT& v) { v.vt = VT_BSTR | VT_BYREF; v.pbstrVal = &nullBstr; },
       "UN_KNOW"},
      {"array of longs", [](VARIANT& v) { v.vt = VT_ARRAY | VT_I4; v.parray = nullptr; }, "UN_KNOW"},
      {"vector of bytes", Tag(VT_VECTOR | VT_UI1), "UN_KNOW"},
      {"illegal", Tag(VT_ILLEGAL), "UN_KNOW"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, so no bytes of an earlier value remain behind a row that sets only
    // its tag.
    CVariant value;
    c.fill(value.Get());
    VARIANT before;
    // A bitwise copy that shares any string or array with value, so it must not be cleared. It
    // serves the comparison at the end of the pass.
    std::memcpy(&before, &value.Get(), sizeof before);
    if (c.error == S_OK) {
      CString text = VariantToText(value.Get());
      // The result is built from its full length, so characters after an embedded NUL would show
      // up as a difference instead of being cut off.
      EXPECT_EQ(std::string(c.text), std::string(text.GetString(), text.GetLength()));
    } else {
      try {
        VariantToText(value.Get());
        // Reached only if the call returns. The failure is not fatal, so the byte comparison and
        // the remaining rows still run.
        ADD_FAILURE() << "no _com_error raised";
      } catch (const _com_error& e) {
        EXPECT_EQ(c.error, e.Error());
      }
    }
    // Placed after both branches: a conversion that raises an error must leave its argument
    // untouched too. Only the VARIANT's own bytes are compared, not what its pointers lead to.
    EXPECT_EQ(0, std::memcmp(&before, &value.Get(), sizeof before)) << "the value was changed";
  }
}

// Whatever the fraction, a valid date is 19 characters long.
TEST(VariantToText, EveryValidDateIsNineteenCharacters) {
  // The fractional step gives nearly every date another time of day. From the first valid day to
  // the last it makes 362 dates.
  for (double day = -657434.0; day <= 2958465.0; day += 9999.123456789) {
    VARIANT value;
    value.vt = VT_DATE;
    value.date = day;
    // Ten characters of date, a space and eight of time; years below 1000 need their leading zero,
    // as in 0100-01-01. A date wrongly taken for invalid would give length 0.
    EXPECT_EQ(19, VariantToText(value).GetLength()) << day;
  }
}

}  // namespace
