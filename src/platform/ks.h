// Kernel streaming as the library uses DirectShow and KS on Windows: the devices of a category
// (friendly name and device path, either may be missing), a device's filter, the filter's
// control interface and topology, and KsProperty with Windows property buffers (KSPROPERTY,
// KSP_NODE) returning HRESULTs. Interfaces are reference counted as COM's are: whatever hands
// one out has added a reference for the receiver, who gives it back with Release().
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"

namespace port {

// An HRESULT: negative values are failures.
using HResult = int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult kEPointer = static_cast<HResult>(0x80004003u);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
inline constexpr HResult kEAccessDenied = static_cast<HResult>(0x80070005u);
inline constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057u);
inline constexpr HResult kEUnexpected = static_cast<HResult>(0x8000FFFFu);
// HRESULT_FROM_WIN32 of what the KS proxy reports for a device.
inline constexpr HResult kErrGenFailure = static_cast<HResult>(0x8007001Fu);  // request stalled
inline constexpr HResult kErrDeviceNotConnected = static_cast<HResult>(0x8007048Fu);
inline constexpr HResult kErrNotFound = static_cast<HResult>(0x80070490u);     // no such property
inline constexpr HResult kErrSetNotFound = static_cast<HResult>(0x80070492u);  // no such set
// A get without room for the value: the bytes returned say how many it needs.
inline constexpr HResult kErrMoreData = static_cast<HResult>(0x800700EAu);

constexpr bool Succeeded(HResult hr) {
  return hr >= 0;
}

inline constexpr Guid kCategoryVideoInput{
    0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr Guid kCategoryBdaReceiver{
    0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};

// Node types of a capture filter's topology (KSNODETYPE_*).
inline constexpr Guid kNodeTypeDevSpecific{
    0x941C7AC0, 0xC559, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeTypeVideoSelector{
    0xDFF229E4, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeVideoProcessing{
    0xDFF229E5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeVideoCameraTerminal{
    0xDFF229E6, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeVideoStreaming{
    0xDFF229E1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// KSPROPERTY.Flags
inline constexpr uint32_t kKsPropertyGet = 0x00000001;
inline constexpr uint32_t kKsPropertySet = 0x00000002;
inline constexpr uint32_t kKsPropertySetSupport = 0x00000100;
inline constexpr uint32_t kKsPropertyBasicSupport = 0x00000200;
inline constexpr uint32_t kKsPropertyTopology = 0x10000000;

// KSPROPERTY: Set (16), Id (4), Flags (4); KSP_NODE adds NodeId (4) and Reserved (4).
inline constexpr size_t kKsPropertyBytes = 24;
inline constexpr size_t kKspNodeBytes = 32;

struct KsPropertyHeader {
  Guid set;
  uint32_t id = 0;
  uint32_t flags = 0;
  std::optional<uint32_t> node;  // a KSP_NODE with the topology flag
};

std::array<uint8_t, kKspNodeBytes> MakeKspNode(const Guid& set, uint32_t id, uint32_t flags,
                                               uint32_t node);
// Writes Set, Id and Flags into the first 24 bytes of buffer (at least that long).
void PutKsProperty(std::span<uint8_t> buffer, const Guid& set, uint32_t id, uint32_t flags);
// Null when the buffer is shorter than a KSPROPERTY.
std::optional<KsPropertyHeader> ParseKsProperty(std::span<const uint8_t> property);

// IUnknown's counting half; QueryInterface is the typed Query... calls of each interface.
class KsUnknown {
 public:
  virtual uint32_t AddRef() = 0;
  // Destroys the object when the last reference goes.
  virtual uint32_t Release() = 0;

 protected:
  virtual ~KsUnknown() = default;
};

// IKsControl.
class KsControl : public KsUnknown {
 public:
  // property: a KSPROPERTY or KSP_NODE; data: what a set sends or a get fills. They may be the
  // same buffer (the vendor property sets pass one buffer as both): a backend reads the whole
  // property before it writes data.
  virtual HResult KsProperty(std::span<const uint8_t> property, std::span<uint8_t> data,
                             uint32_t* bytes_returned) = 0;
};

// IKsTopologyInfo.
class KsTopology : public KsUnknown {
 public:
  virtual HResult NodeCount(uint32_t* count) = 0;
  virtual HResult NodeType(uint32_t node, Guid* type) = 0;
};

// IBaseFilter with the interfaces the library asks it for.
class KsFilter : public KsUnknown {
 public:
  virtual HResult QueryControl(KsControl** out) = 0;
  virtual HResult QueryTopology(KsTopology** out) = 0;
  // QueryFilterInfo's name.
  virtual HResult QueryName(std::u16string* name) = 0;
  // ISpecifyPropertyPages::GetPages: E_NOINTERFACE for a filter without property pages.
  virtual HResult QueryPropertyPages(std::vector<Guid>* /*pages*/) { return kENoInterface; }
  // The system's own object behind the filter (an IUnknown* on Windows), borrowed while the filter
  // lives, for a property frame to show; null where there is none.
  virtual void* NativeObject() { return nullptr; }
};

void CountLiveKsObject(int delta);

// The base of every interface object a backend hands out: one reference at construction, and
// a count of the live objects across the process, so a test can see every reference given back.
template <typename Interface>
class KsRefCounted : public Interface {
 public:
  uint32_t AddRef() final { return refs_.fetch_add(1) + 1; }
  uint32_t Release() final {
    const uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  KsRefCounted() { CountLiveKsObject(+1); }
  ~KsRefCounted() override { CountLiveKsObject(-1); }

 private:
  std::atomic<uint32_t> refs_{1};
};

// Interface objects alive now, of every backend.
size_t LiveKsObjects();

// One device of a category, as its property bag describes it.
struct KsMoniker {
  std::optional<std::u16string> friendly_name;
  std::optional<std::u16string> device_path;
  std::string key;     // the backend's own name for the device, for Bind
  std::string serial;  // the USB device's serial number, UTF-8; empty when it has none
};

class KsBackend {
 public:
  virtual ~KsBackend() = default;
  // The category's devices in a stable order. S_FALSE and none for an empty category.
  virtual HResult EnumerateCategory(const Guid& category, std::vector<KsMoniker>* devices) = 0;
  // The device's filter (one reference for the caller), or an error and *out null.
  virtual HResult BindFilter(const KsMoniker& device, KsFilter** out) = 0;
};

KsBackend& SystemKsBackend();
// Installs the process-wide backend; nullptr restores the system one. Not owned.
void InstallKsBackend(KsBackend* backend);
KsBackend& CurrentKsBackend();

// The modal property frame of a filter (OleCreatePropertyFrame), served by whichever toolkit
// runs the dialog. Without one installed there is no frame: E_NOTIMPL.
class KsPropertyFrame {
 public:
  virtual ~KsPropertyFrame() = default;
  virtual HResult Show(void* owner, std::u16string_view caption, KsFilter& object,
                       std::span<const Guid> pages) = 0;
};
void InstallKsPropertyFrame(KsPropertyFrame* frame);
HResult ShowKsPropertyFrame(void* owner, std::u16string_view caption, KsFilter& object,
                            std::span<const Guid> pages);

// Holds one reference and gives it back when it goes (CComPtr, without the conversions).
template <typename Interface>
class KsRef {
 public:
  KsRef() = default;
  ~KsRef() { Reset(); }
  KsRef(const KsRef&) = delete;
  KsRef& operator=(const KsRef&) = delete;

  Interface* get() const { return ptr_; }
  Interface* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Where a Query...() call puts its result; gives back what was held first.
  Interface** Out() {
    Reset();
    return &ptr_;
  }
  // Hands the reference over to the caller.
  Interface* Detach() {
    Interface* ptr = ptr_;
    ptr_ = nullptr;
    return ptr;
  }
  void Reset() {
    if (ptr_ != nullptr) ptr_->Release();
    ptr_ = nullptr;
  }

 private:
  Interface* ptr_ = nullptr;
};

}  // namespace port
