// The filter object inside an aggregate: the aggregate's own IUnknown (the
// non-delegating one the outer object holds) and a contained CCorvanePP whose
// faces delegate QueryInterface, AddRef and Release to the outer unknown.
#pragma once

#include "CorvanePP.h"
#include "Platform.h"

class CCorvanePPAggregate final : public IUnknown {
 public:
  // Creates the aggregate for outer (not AddRef'ed: the outer object owns us)
  // and hands out riid of its non-delegating IUnknown.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  class CContained final : public CCorvanePP {
   public:
    explicit CContained(IUnknown* outer) : m_pOuter(outer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return m_pOuter->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_pOuter->Release(); }

   private:
    IUnknown* m_pOuter;
  };

  explicit CCorvanePPAggregate(IUnknown* outer);
  ~CCorvanePPAggregate();
  CCorvanePPAggregate(const CCorvanePPAggregate&) = delete;
  CCorvanePPAggregate& operator=(const CCorvanePPAggregate&) = delete;

  LONG m_count = 0;
  CContained m_contained;
};
