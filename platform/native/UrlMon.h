// Native stand-ins for the URL-moniker pluggable-protocol interfaces, in the
// real vtable order, so the filter code is the same in both builds.
#pragma once

#include "Com.h"

// Declares the contract between a protocol or filter, the sink it reports to and the source of its
// bind information. A protocol is given its sink and bind information in Start, reports through
// the sink, and is read through IInternetProtocol. There is no behaviour here, only layouts and
// constants, so the order of methods and fields is what matters.
struct IInternetProtocolSink;

// The sink receives this in Switch, and the protocol gets it back in Continue.
struct PROTOCOLDATA {
  DWORD grfFlags;
  DWORD dwState;
  LPVOID pData;
  ULONG cbData;
};

// Only passed through; the filter never looks inside.
struct BINDINFO;

struct IInternetBindInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBindString(ULONG ulStringType, LPWSTR* ppwzStr, ULONG cEl,
                                                  ULONG* pcElFetched) = 0;

 protected:
  // Protected, so nobody can delete through the interface instead of calling Release, and not
  // virtual, because a virtual destructor would add entries to the vtable. The other interfaces
  // here do the same.
  ~IInternetBindInfo() = default;
};

struct IInternetProtocolRoot : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink,
                                          IInternetBindInfo* pOIBindInfo, DWORD grfPI,
                                          HANDLE_PTR dwReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA* pProtocolData) = 0;
  virtual HRESULT STDMETHODCALLTYPE Abort(HRESULT hrReason, DWORD dwOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE Terminate(DWORD dwOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE Suspend() = 0;
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;

 protected:
  ~IInternetProtocolRoot() = default;
};

// Derives from the root interface, so Read comes after the three IUnknown methods and the six of
// the root.
struct IInternetProtocol : IInternetProtocolRoot {
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                         ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRequest(DWORD dwOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRequest() = 0;

 protected:
  ~IInternetProtocol() = default;
};

struct IInternetProtocolSink : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA* pProtocolData) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReportData(DWORD grfBSCF, ULONG ulProgress,
                                               ULONG ulProgressMax) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hrResult, DWORD dwError,
                                                 LPCWSTR szResult) = 0;

 protected:
  ~IInternetProtocolSink() = default;
};

// In filter mode, Start's dwReserved carries a pointer to this, hence that parameter's
// pointer-sized type.
struct PROTOCOLFILTERDATA {
  DWORD cbSize;
  IInternetProtocolSink* pProtocolSink;
  IInternetProtocol* pProtocol;
  IUnknown* pUnk;
  DWORD dwFilterFlags;
};

// Separate bits, combined in Start's grfPI: filter mode with forced async is 0x6.
constexpr DWORD PI_PARSE_URL = 0x1;
constexpr DWORD PI_FILTER_MODE = 0x2;
constexpr DWORD PI_FORCE_ASYNC = 0x4;
// A status code for ReportProgress, not a flag.
constexpr ULONG BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE = 22;

extern const IID IID_IInternetProtocolRoot;
extern const IID IID_IInternetProtocol;
extern const IID IID_IInternetProtocolSink;
