/*
 * Puts the port's KS interfaces over the COM interfaces of a bound filter. WrapComFilter builds
 * the filter object, whose queries ask the COM filter for another interface and wrap the pointer
 * they get in an object of its own. Each wrapper owns one COM reference and a share of the MTA
 * hold, so a control or topology object stays usable after the filter object is gone. Property
 * calls go through CallKsProperty, which copies the request and checks the sizes.
 */
#include "platform/win32/ks_com_filter.h"

#include <cstring>
#include <cwchar>
#include <limits>
#include <utility>
#include <vector>

#include "platform/win32/com_ptr.h"

namespace port::win32 {
namespace {

// The apartment goes after the interface: members are destroyed in reverse order.
template <typename Port, typename Com>
class ComBacked : public KsRefCounted<Port> {
 public:
  // Stores the pointer without AddRef: the caller's reference becomes this object's, so the caller
  // must not release it afterwards.
  ComBacked(std::shared_ptr<MtaHold> mta, Com* com) : mta_(std::move(mta)) { *com_.Out() = com; }

 protected:
  Com& com() const { return *com_.get(); }
  const std::shared_ptr<MtaHold>& mta() const { return mta_; }

 private:
  const std::shared_ptr<MtaHold> mta_;
  ComPtr<Com> com_;
};

class ComKsControl final : public ComBacked<KsControl, IKsControl> {
 public:
  using ComBacked::ComBacked;
  HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                     uint32_t* bytes_returned) override {
    return CallKsProperty(com(), property, data, bytes_returned);
  }
};

class ComKsTopology final : public ComBacked<KsTopology, IKsTopologyInfo> {
 public:
  using ComBacked::ComBacked;
  HResult NodeCount(uint32_t* count) override {
    if (count == nullptr) return kEPointer;
    DWORD nodes = 0;
    // Counts into a DWORD of its own; a failed call reports 0 nodes, so a loop over the count does
    // nothing.
    const HRESULT hr = com().get_NumNodes(&nodes);
    *count = SUCCEEDED(hr) ? nodes : 0;
    return hr;
  }
  HResult NodeType(uint32_t node, Guid* type) override {
    if (type == nullptr) return kEPointer;
    GUID native{};
    const HRESULT hr = com().get_NodeType(node, &native);
    // On failure *type keeps what the caller had in it.
    if (SUCCEEDED(hr)) *type = FromGuid(native);
    return hr;
  }
};

class ComKsFilter final : public ComBacked<KsFilter, IBaseFilter> {
 public:
  using ComBacked::ComBacked;

  HResult QueryControl(KsControl** out) override {
    return Query<ComKsControl, IKsControl>(IID_IKsControl, out);
  }
  HResult QueryTopology(KsTopology** out) override {
    return Query<ComKsTopology, IKsTopologyInfo>(kIidKsTopologyInfo, out);
  }

  HResult QueryName(std::u16string* name) override {
    if (name == nullptr) return kEPointer;
    FILTER_INFO info{};
    const HRESULT hr = com().QueryFilterInfo(&info);
    if (FAILED(hr)) return hr;
    // QueryFilterInfo adds a reference to the graph it returns. Without this Release each name
    // query would leak one; a filter outside a graph gives null.
    if (info.pGraph != nullptr) info.pGraph->Release();
    // The bounded length keeps the read inside achName even when no terminator is found there.
    const size_t length = wcsnlen(info.achName, std::size(info.achName));
    name->assign(info.achName, info.achName + length);
    return hr;
  }

  HResult QueryPropertyPages(std::vector<Guid>* pages) override {
    if (pages == nullptr) return kEPointer;
    pages->clear();
    ComPtr<ISpecifyPropertyPages> specify;
    // A filter without property pages fails here, with *pages already emptied.
    if (HRESULT hr = com().QueryInterface(IID_ISpecifyPropertyPages, OutVoid(specify)); FAILED(hr))
      return hr;
    // Starts out empty so that the CoTaskMemFree below gets null, which it ignores, if GetPages
    // fails without touching the list.
    CAUUID list{0, nullptr};
    const HRESULT hr = specify->GetPages(&list);
    if (SUCCEEDED(hr)) {
      for (ULONG i = 0; i < list.cElems && list.pElems != nullptr; ++i)
        pages->push_back(FromGuid(list.pElems[i]));
    }
    // GetPages allocates the array and leaves freeing it to the caller; the GUIDs have been copied
    // out by now.
    CoTaskMemFree(list.pElems);
    return hr;
  }

  // Lends the pointer without AddRef, so it is good only while this object lives. The cast to
  // IUnknown comes before the one to void*, and a user must cast back to IUnknown, not to another
  // interface.
  void* NativeObject() override { return static_cast<IUnknown*>(&com()); }

 private:
  // Interface objects delete themselves on their last Release, as COM objects do.
  template <typename Wrapper, typename Com, typename Port>
  HResult Query(REFIID iid, Port** out) {
    if (out == nullptr) return kEPointer;
    *out = nullptr;
    void* native = nullptr;
    // QueryInterface returns a reference already counted for us; the wrapper takes it over, so
    // there is no Release here. iid and Com must name the same interface, since the static_cast
    // below checks nothing.
    const HRESULT hr = com().QueryInterface(iid, &native);
    if (FAILED(hr)) return hr;
    if (native == nullptr) return kENoInterface;
    *out = new Wrapper(mta(), static_cast<Com*>(native));
    return hr;
  }
};

}  // namespace

// Checks the sizes before the call, so a request shorter than kKsPropertyBytes or too long for a
// ULONG fails with kEInvalidArg and never reaches the control.
HResult CallKsProperty(IKsControl& control, std::span<const uint8_t> property,
                       std::span<uint8_t> data, uint32_t* bytes_returned) {
  if (bytes_returned != nullptr) *bytes_returned = 0;
  constexpr size_t kMaxBytes = std::numeric_limits<ULONG>::max();
  if (property.size() < kKsPropertyBytes || property.size() > kMaxBytes ||
      data.size() > kMaxBytes) {
    return kEInvalidArg;
  }
  // The proxy takes a writable KSPROPERTY; ours is const and may alias data. ULONGLONG keeps the
  // copy aligned as KSPROPERTY is.
  std::vector<ULONGLONG> copy((property.size() + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
  // The element count is rounded up: a 28-byte property gets (28 + 7) / 8 = 4 elements, 32 bytes.
  // The call still passes 28, so the padding is not taken for part of the request.
  std::memcpy(copy.data(), property.data(), property.size());
  // Zero covers a call that fails without setting it. With a 16-byte buffer, a returned count of
  // 20 is reported as 16 on success and as 20 on failure.
  ULONG returned = 0;
  const HRESULT hr = control.KsProperty(
      reinterpret_cast<KSPROPERTY*>(copy.data()), static_cast<ULONG>(property.size()),
      data.empty() ? nullptr : data.data(), static_cast<ULONG>(data.size()), &returned);
  // A failed get may say how much room it needs; a success never returns more than the buffer.
  if (bytes_returned != nullptr)
    *bytes_returned =
        SUCCEEDED(hr) && returned > data.size() ? static_cast<uint32_t>(data.size()) : returned;
  return hr;
}

void WrapComFilter(std::shared_ptr<MtaHold> mta, IBaseFilter* filter, KsFilter** out) {
  *out = new ComKsFilter(std::move(mta), filter);
}

}  // namespace port::win32
