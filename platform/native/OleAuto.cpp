// BSTR, byte arrays and the few VARIANT operations our code uses. Where the
// platform's oleaut32 has a defined answer for an input, these give the same.
#include "OleAuto.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000DU);

// The platform rejects vectors, the reserved bit, tag 15, the property-set
// types from VT_VOID on (records and CLSIDs apart), and arrays or references
// of VT_EMPTY/VT_NULL, in every VARIANT call.
HRESULT ValidateType(VARTYPE vt) {
  // VT_ARRAY | VT_UI1 splits into base VT_UI1 and extra VT_ARRAY and passes; VT_ARRAY | VT_EMPTY
  // is rejected by the last test.
  VARTYPE base = vt & VT_TYPEMASK;
  VARTYPE extra = vt & ~VT_TYPEMASK;
  if (extra & (VT_VECTOR | VT_RESERVED)) return DISP_E_BADVARTYPE;
  if (base == 15) return DISP_E_BADVARTYPE;
  if (base >= VT_VOID && base != VT_RECORD && base != VT_CLSID) return DISP_E_BADVARTYPE;
  if ((extra & (VT_BYREF | VT_ARRAY)) && base <= VT_NULL) return DISP_E_BADVARTYPE;
  return S_OK;
}

// Sits directly before the characters a BSTR points to. The length is in bytes and leaves out the
// terminator.
struct BstrHeader {
  uint32_t byteLength;
};

// Expects a one-dimensional byte array, which callers check by type. The lower bound is kept but
// the lock count is not, so the copy of a locked array starts unlocked.
SAFEARRAY* CopyByteArray(const SAFEARRAY* src) {
  SAFEARRAY* copy = SafeArrayCreateVector(VT_UI1, src->rgsabound[0].lLbound,
                                          src->rgsabound[0].cElements);
  if (copy != nullptr && src->rgsabound[0].cElements > 0) {
    std::memcpy(copy->pvData, src->pvData, src->rgsabound[0].cElements);
  }
  return copy;
}

}  // namespace

// Copies exactly length units, embedded zeros included; a null text gives a zero-filled string of
// that length for the caller to fill.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Byte lengths must fit the 32-bit prefix.
  if (length > (0xFFFFFFFFU - sizeof(BstrHeader) - sizeof(OLECHAR)) / sizeof(OLECHAR)) {
    return nullptr;
  }
  size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(BstrHeader) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  reinterpret_cast<BstrHeader*>(block)->byteLength = static_cast<uint32_t>(bytes);
  BSTR chars = reinterpret_cast<BSTR>(block + sizeof(BstrHeader));
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<OLECHAR>::length(text)));
}

void SysFreeString(BSTR text) {
  // free needs the start of the block, which lies one header before the characters, so only
  // strings from the SysAlloc functions may come here.
  if (text != nullptr) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(BstrHeader));
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  return reinterpret_cast<const BstrHeader*>(reinterpret_cast<unsigned char*>(text) -
                                              sizeof(BstrHeader))->byteLength;
}

// Taken from the prefix, not by searching for a zero: a prefix of 6 bytes gives 3 units even if
// one of them is zero.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
  if (vt != VT_UI1) return nullptr;
  auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (array == nullptr) return nullptr;
  // An empty array still gets one byte, since calloc may return null for a size of zero and that
  // would look like a failed allocation.
  array->pvData = std::calloc(count > 0 ? count : 1, 1);
  if (array->pvData == nullptr) {
    std::free(array);
    return nullptr;
  }
  array->cDims = 1;
  array->cbElements = 1;
  array->rgsabound[0].cElements = count;
  array->rgsabound[0].lLbound = lowerBound;
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // A pointer from SafeArrayAccessData may still be in use, so a locked array is not freed until
  // each access has been matched by SafeArrayUnaccessData.
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // Keeps an unmatched call from taking the count below zero.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

void VariantInit(VARIANT* value) {
  // Sets the tag without releasing anything, so it suits fresh storage; a VARIANT that owns a
  // value needs VariantClear.
  if (value != nullptr) value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  HRESULT hr = ValidateType(value->vt);
  if (FAILED(hr)) return hr;
  // A reference points at storage owned by someone else, so only the tag is reset.
  if (!(value->vt & VT_BYREF)) {
    if ((value->vt & VT_ARRAY) || value->vt == VT_SAFEARRAY) {
      hr = SafeArrayDestroy(value->parray);
    } else if (value->vt == VT_BSTR) {
      SysFreeString(value->bstrVal);
    } else if (value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) {
      // IDispatch derives from IUnknown alone, so both share one pointer.
      if (value->punkVal != nullptr) value->punkVal->Release();
    }
  }
  value->vt = VT_EMPTY;
  return hr;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  HRESULT hr = ValidateType(src->vt);
  if (FAILED(hr)) return hr;
  // Copying onto itself has to stop here: clearing dest below would release the very value being
  // copied.
  if (dest == src) return S_OK;
  // The duplicate is finished before dest is touched, so running out of memory leaves dest as it
  // was.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      if (src->vt != (VT_ARRAY | VT_UI1)) return DISP_E_BADVARTYPE;
      if (src->parray != nullptr) {
        copy.parray = CopyByteArray(src->parray);
        if (copy.parray == nullptr) return E_OUTOFMEMORY;
      }
    } else if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal != nullptr) {
      // Counted before dest is cleared, because dest may hold the last other reference to the same
      // object.
      src->punkVal->AddRef();
    }
  }
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    // dest did not take the duplicate over, so its string, array or reference is given back here.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VarR8FromDec(const DECIMAL* in, DOUBLE* out) {
  if (in == nullptr || out == nullptr) return E_INVALIDARG;
  if (in->scale > 28 || (in->sign & ~DECIMAL_NEG)) return E_INVALIDARG;
  // The same steps, in double precision, as the platform's: the divisor built
  // by repeated multiplication, the high word scaled separately.
  double divisor = 1.0;
  for (BYTE i = 0; i < in->scale; ++i) divisor *= 10.0;
  // The sign goes into the divisor and so reaches both parts of the sum. Lo64 12345 with scale 2
  // and the sign set is 12345 / -100 = -123.45.
  if (in->sign) divisor = -divisor;
  double high = 0.0;
  if (in->Hi32 != 0) {
    high = static_cast<double>(in->Hi32) / divisor;
    // Hi32 counts units of 2^64, applied as two factors of 2^32: Hi32 of 1 with scale 0 gives
    // 18446744073709551616.
    high *= 4294967296.0;
    high *= 4294967296.0;
  }
  *out = static_cast<double>(in->Lo64) / divisor + high;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  HRESULT hr = ValidateType(src->vt);
  if (SUCCEEDED(hr)) hr = ValidateType(vt);
  if (FAILED(hr)) return hr;
  if (src->vt == vt) return VariantCopy(dest, src);
  if (src->vt == VT_DECIMAL && vt == VT_R8) {
    // Converted into a local first, so dest and src may be the same VARIANT and a bad decimal
    // leaves dest unchanged.
    double result = 0;
    hr = VarR8FromDec(&src->decVal, &result);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    dest->vt = VT_R8;
    dest->dblVal = result;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT VarBstrFromCy(CY in, LCID /*locale*/, ULONG /*flags*/, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  bool negative = in.int64 < 0;
  // Unsigned, so the most negative amount has a magnitude too.
  ULONGLONG magnitude = negative ? 0 - static_cast<ULONGLONG>(in.int64)
                                 : static_cast<ULONGLONG>(in.int64);
  // The amount is an integer in ten-thousandths: -123450 gives whole 12 and fraction 3450, and
  // ends up as "-12.345".
  ULONGLONG whole = magnitude / 10000;
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);

  std::string text = negative ? "-" : "";
  text += std::to_string(whole);
  if (fraction != 0) {
    char digits[5] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                      static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
    // Drops trailing zeros but keeps leading ones: a fraction of 50 is "0050" and becomes "005".
    // The fraction is not zero here, so the loop meets a nonzero digit before running out.
    size_t used = 4;
    while (digits[used - 1] == '0') --used;
    text += '.';
    text.append(digits, used);
  }

  // The text holds only digits, a minus and a point, so widening each char is a correct
  // conversion.
  std::u16string wide(text.begin(), text.end());
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The layout other code and the platform's own agree on.
static_assert(sizeof(CY) == 8, "CY");
static_assert(sizeof(DECIMAL) == 16, "DECIMAL");
static_assert(sizeof(VARIANT) == (sizeof(void*) == 8 ? 24 : 16), "VARIANT");
static_assert(offsetof(VARIANT, llVal) == 8, "VARIANT value");
static_assert(offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo64) == 8, "DECIMAL words");
