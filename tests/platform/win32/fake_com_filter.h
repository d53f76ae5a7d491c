// A COM object that plays a bound capture filter: IBaseFilter, and optionally IKsControl,
// IKsTopologyInfo and ISpecifyPropertyPages. It counts its references, so a test can see every
// one given back, and records the last property request.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/ks_headers.h"

namespace testing_support {

// A test sets the public fields first, since QueryInterface reads them to decide which interfaces
// exist. It then calls AddRef for the reference a wrapper will take over, and expects refs() to be
// back at 1 once the wrapper is gone. Each base brings its own IUnknown, but the single set of
// overrides below serves them all, so every interface shares one count.
class FakeComFilter final : public IBaseFilter,
                            public IKsControl,
                            public IKsTopologyInfo,
                            public ISpecifyPropertyPages {
 public:
  // Gates QueryInterface only; KsProperty still answers when called directly on the object.
  bool has_control = true;
  std::vector<GUID> node_types;  // empty: no IKsTopologyInfo
  std::vector<GUID> pages;       // empty: no ISpecifyPropertyPages
  std::wstring name = L"Fake Camera";

  // What the last KsProperty received, and how it answers.
  std::vector<uint8_t> property_seen;
  // Kept to compare addresses and is not read through: it shows whether the caller's own buffer,
  // or null, arrived.
  const void* data_seen = nullptr;
  ULONG data_length_seen = 0;
  // By default a request succeeds with zero bytes returned. A replacement must also set *returned,
  // as KsProperty passes the pointer on without writing to it.
  std::function<HRESULT(void* data, ULONG length, ULONG* returned)> answer = [](void*, ULONG,
                                                                                ULONG* returned) {
    *returned = 0;
    return S_OK;
  };

  // 1 means that only the test's own reference is left; more means one was leaked, 0 that one was
  // released too often.
  ULONG refs() const { return refs_; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // IBaseFilter derives from the other three, so one pointer serves all four. Going through it
    // also avoids an ambiguous cast to IUnknown and gives the same IUnknown address each time, as
    // COM identity requires.
    if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter ||
        iid == IID_IPersist) {
      *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_IKsControl && has_control) {
      *out = static_cast<IKsControl*>(this);
    } else if (iid == kIidKsTopologyInfo && !node_types.empty()) {
      *out = static_cast<IKsTopologyInfo*>(this);
    } else if (iid == IID_ISpecifyPropertyPages && !pages.empty()) {
      *out = static_cast<ISpecifyPropertyPages*>(this);
    } else {
      // The out pointer is already null and the count unchanged, so a refusal leaves nothing to
      // release.
      return E_NOINTERFACE;
    }
    // The returned pointer carries a reference that the caller must release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // the test owns the object

  // IBaseFilter
  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  // The stubs here and below fail without touching their out parameters.
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP Pause() override { return E_NOTIMPL; }
  STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
  STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
  STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
  STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    // Zeroing also leaves pGraph null, so the caller has no graph reference to release.
    std::memset(info, 0, sizeof *info);
    // The last element stays zero as the terminator: with 128 elements, a longer name is cut to
    // 127 characters.
    name.copy(info->achName, std::size(info->achName) - 1);
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // IKsControl
  STDMETHODIMP KsProperty(PKSPROPERTY property, ULONG property_length, LPVOID data,
                          ULONG data_length, ULONG* returned) override {
    data_seen = data;
    data_length_seen = data_length;
    // The result is held until the property has been recorded, so failed requests are recorded
    // too.
    const HRESULT hr = answer(data, data_length, returned);
    // Read after the answer is written, as a driver may: the property must not have changed.
    const auto* bytes = reinterpret_cast<const uint8_t*>(property);
    // If property and data shared memory, this would copy the answer instead of the request. An
    // answer that fills 32 bytes with 0x5A thus shows whether the caller passed a separate copy.
    property_seen.assign(bytes, bytes + property_length);
    return hr;
  }
  STDMETHODIMP KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }

  // IKsTopologyInfo
  STDMETHODIMP get_NumCategories(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Category(DWORD, GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NumConnections(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ConnectionInfo(DWORD, KSTOPOLOGY_CONNECTION*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NodeName(DWORD, WCHAR*, DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP get_NumNodes(DWORD* count) override {
    *count = static_cast<DWORD>(node_types.size());
    return S_OK;
  }
  STDMETHODIMP get_NodeType(DWORD node, GUID* type) override {
    // With two node types, 0 and 1 are valid and 2 is refused, leaving *type as it was.
    if (node >= node_types.size()) return E_INVALIDARG;
    *type = node_types[node];
    return S_OK;
  }
  STDMETHODIMP CreateNodeInstance(DWORD, REFIID, void**) override { return E_NOTIMPL; }

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* list) override {
    list->cElems = static_cast<ULONG>(pages.size());
    // The caller owns this array and frees it with CoTaskMemFree, hence the COM allocator.
    list->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages.size()));
    if (list->pElems == nullptr) return E_OUTOFMEMORY;
    std::copy(pages.begin(), pages.end(), list->pElems);
    return S_OK;
  }

 private:
  // Starts at 1 for the test itself, and is atomic so that references may be given back on another
  // thread.
  std::atomic<ULONG> refs_{1};
};

}  // namespace testing_support
