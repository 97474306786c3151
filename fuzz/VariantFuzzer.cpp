// VariantToText on any tag with any bits, flag bits included. Values that the
// tag says are pointers always point at valid memory of the right kind, so a
// finding is the function's own: it gives a text or raises _com_error, and it
// leaves the value as it was.
//
// The input: the 16-bit tag (LE), 16 bytes of value (from offset 0 of the
// VARIANT for VT_DECIMAL, whose value overlays the tag, else from offset 8),
// then the string that a string tag points at, as UTF-16LE units.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ComError.h"
#include "Platform.h"
#include "VariantToText.h"

namespace {

bool IsInlineScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_VOID: case VT_HRESULT:
    case VT_FILETIME:
      return true;
    default:
      return false;
  }
}

// An object that must never be called: the text of an interface is not asked of it.
struct CNeverCalledUnknown : IUnknown {
  int calls = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    ++calls;
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++calls, 1; }
  ULONG STDMETHODCALLTYPE Release() override { return ++calls, 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 18) return 0;
  VARTYPE vt = static_cast<VARTYPE>(data[0] | (data[1] << 8));
  const uint8_t* bits = data + 2;
  std::vector<OLECHAR> units;
  for (size_t i = 18; i + 1 < size; i += 2) units.push_back(static_cast<OLECHAR>(data[i] | (data[i + 1] << 8)));
  std::vector<char> narrow;
  for (size_t i = 18; i < size; ++i) narrow.push_back(static_cast<char>(data[i]));

  // Whatever a pointer of any tag may be taken to point at.
  alignas(16) uint8_t pointee[64];
  std::memcpy(pointee, bits, 16);
  std::memset(pointee + 16, 0, sizeof pointee - 16);
  BSTR text = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  std::vector<OLECHAR> wide(units);
  wide.push_back(0);
  narrow.push_back(0);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(narrow.size()));
  if (array != nullptr) std::memcpy(array->pvData, narrow.data(), narrow.size());
  CNeverCalledUnknown object;
  BSTR byrefText = text;
  IUnknown* byrefObject = &object;

  VARIANT value;
  std::memset(&value, 0, sizeof value);
  const VARTYPE base = vt & VT_TYPEMASK;
  if (vt == VT_DECIMAL) {
    std::memcpy(&value, bits, 16);
    value.vt = VT_DECIMAL;
  } else {
    value.vt = vt;
    if ((vt & ~VT_TYPEMASK) == 0 && IsInlineScalar(base)) {
      std::memcpy(&value.llVal, bits, 8);
    } else if ((vt & VT_ARRAY) != 0) {
      value.parray = array;
    } else if ((vt & VT_BYREF) != 0) {
      value.byref = base == VT_BSTR ? static_cast<void*>(&byrefText)
                    : base == VT_UNKNOWN || base == VT_DISPATCH ? static_cast<void*>(&byrefObject)
                                                                : static_cast<void*>(pointee);
    } else if (vt == VT_BSTR) {
      value.bstrVal = (bits[0] & 1) != 0 ? nullptr : text;
    } else if (vt == VT_LPSTR) {
      value.byref = narrow.data();
    } else if (vt == VT_LPWSTR) {
      value.byref = wide.data();
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      value.punkVal = &object;
    } else {
      value.byref = pointee;
    }
  }

  VARIANT before;
  std::memcpy(&before, &value, sizeof value);
  for (int round = 0; round < 2; ++round) {
    try {
      CString result = VariantToText(value);
      (void)result.GetLength();
    } catch (const _com_error&) {
      // A platform conversion failed: the caller's to handle.
    }
  }
  if (std::memcmp(&before, &value, sizeof value) != 0) {
    std::fprintf(stderr, "variant: tag 0x%04X: the value was changed\n", vt);
    std::abort();
  }
  if (object.calls != 0) {
    std::fprintf(stderr, "variant: tag 0x%04X: an object held by the value was called\n", vt);
    std::abort();
  }
  SafeArrayDestroy(array);
  SysFreeString(text);
  return 0;
}
