#include "VariantToText.h"

#include <cmath>
#include <string>

#include "Bstr.h"
#include "LastErrorResult.h"
#include "Variant.h"

namespace {

const char kUnknown[] = "UN_KNOW";
const char kBlob[] = "[BLOB]";

// The characters up to the first NUL, converted to the ANSI code page; false
// when the conversion fails. The buffer holds every character at two bytes;
// a short keyword's fits in the string itself, with no allocation.
bool BstrToAnsi(BSTR text, CString& out) {
  std::string buffer(2 * static_cast<size_t>(SysStringLen(text)) + 2, '\0');
  int written = WideCharToMultiByte(CP_ACP, 0, text, -1, &buffer[0],
                                    static_cast<int>(buffer.size()), nullptr, nullptr);
  if (written == 0) return false;
  out = buffer.c_str();
  return true;
}

CString StringText(BSTR text) {
  CString result;
  if (text != nullptr && !BstrToAnsi(text, result)) _com_issue_error(LastErrorResult());
  return result;
}

CString CurrencyText(const CY& amount) {
  CBstr text;
  HRESULT hr = VarBstrFromCy(amount, LOCALE_USER_DEFAULT, 0, text.Out());
  if (FAILED(hr)) _com_issue_error(hr);
  CString result;
  if (text.Get() != nullptr && !BstrToAnsi(text.Get(), result)) result.Empty();
  return result;
}

CString DecimalText(const VARIANT& value) {
  CVariant real;
  HRESULT hr = VariantChangeType(real.Out(), const_cast<VARIANT*>(&value), 0, VT_R8);
  if (FAILED(hr)) _com_issue_error(hr);
  CString result;
  result.Format("%.8f", real.Get().dblVal);
  return result;
}

CString ConvertedStringText(const VARIANT& value) {
  CVariant text;
  HRESULT hr = VariantChangeType(text.Out(), const_cast<VARIANT*>(&value), 0, VT_BSTR);
  if (FAILED(hr)) _com_issue_error(hr);
  return StringText(text.Get().bstrVal);
}

struct CivilDate {
  long year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a count of days since 1 March of year 0, in
// 400-year eras of 146097 days (so no time library and no 1970..2038 limit).
CivilDate CivilFromDays(long days) {
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long dayOfEra = days - era * 146097;                                                 // 0..146096
  long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
  long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);      // 0..365, from March
  long monthFromMarch = (5 * dayOfYear + 2) / 153;                                      // 0..11
  CivilDate date;
  date.day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  date.month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

CString DateText(DATE value) {
  // The range test sees the value before rounding; NaN fails it too.
  if (!(value >= -657434.0 && value <= 2958465.0)) return CString();
  const double halfSecond = 1.0 / 172800.0;
  double rounded = value > 0 ? value + halfSecond : value - halfSecond;
  double wholeDays = std::trunc(rounded);
  // The time of day counts forward from midnight also before day 0.
  long seconds = static_cast<long>(std::fabs(rounded - wholeDays) * 86400.0);
  if (seconds > 86399) seconds = 86399;

  // Day 0 is 30 December 1899, which is day 693899 counted from 1 March of year 0.
  CivilDate date = CivilFromDays(static_cast<long>(wholeDays) + 693899);
  CString text;
  text.Format("%04ld-%02u-%02u %02ld:%02ld:%02ld", date.year, date.month, date.day, seconds / 3600,
              seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace

CString VariantToText(const VARIANT& value) {
  CString text;
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_I2:
      text.Format("%d", value.iVal);
      break;
    case VT_I4:
      text.Format("%d", static_cast<int>(value.lVal));
      break;
    case VT_R4:
      text.Format("%.4f", static_cast<double>(value.fltVal));
      break;
    case VT_R8:
      text.Format("%.8f", value.dblVal);
      break;
    case VT_CY:
      text = CurrencyText(value.cyVal);
      break;
    case VT_DATE:
      text = DateText(value.date);
      break;
    case VT_BSTR:
      text = StringText(value.bstrVal);
      break;
    case VT_BOOL:
      text = value.boolVal != 0 ? "TRUE" : "FALSE";
      break;
    case VT_DECIMAL:
      text = DecimalText(value);
      break;
    case VT_I1:
      text.Format("%d", static_cast<signed char>(value.cVal));
      break;
    case VT_UI1:
      text.Format("%u", static_cast<unsigned>(value.bVal));
      break;
    case VT_UI2:
      text.Format("%u", static_cast<unsigned>(value.uiVal));
      break;
    case VT_UI4:
      text.Format("%u", static_cast<unsigned>(value.ulVal));
      break;
    case VT_I8:
      text.Format("%lld", static_cast<long long>(value.llVal));
      break;
    case VT_UI8:
      text.Format("%llu", static_cast<unsigned long long>(value.ullVal));
      break;
    case VT_INT:
      text.Format("%d", static_cast<int>(value.intVal));
      break;
    case VT_UINT:
      text.Format("%u", static_cast<unsigned>(value.uintVal));
      break;
    case VT_VOID:
      text.Format("%8x", static_cast<unsigned>(value.ulVal));
      break;
    case VT_LPSTR:
    case VT_LPWSTR:
      text = ConvertedStringText(value);
      break;
    case VT_BLOB:
    case VT_BLOB_OBJECT:
    case VT_ARRAY | VT_UI1:
      text = kBlob;
      break;
    default:
      // Among them every reference, every other array and every vector.
      text = kUnknown;
      break;
  }
  return text;
}
