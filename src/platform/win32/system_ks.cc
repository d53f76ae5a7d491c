// Kernel streaming through DirectShow: the system device enumerator lists a category's monikers,
// a moniker binds to the device's filter, and the filter hands out IKsControl and
// IKsTopologyInfo.
#include <string>
#include <utility>

#include "platform/ks.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/ks_com_filter.h"
#include "platform/win32/ks_device_enum.h"
#include "platform/win32/usb_serial.h"

namespace port {
namespace {

using win32::ComPtr;

class Win32KsBackend final : public KsBackend {
 public:
  HResult EnumerateCategory(const Guid& category, std::vector<KsMoniker>* devices) override {
    devices->clear();
    const win32::ComCall com;
    if (FAILED(com.status())) return com.status();
    const GUID native = win32::ToGuid(category);
    HRESULT walk = S_OK;
    const HRESULT hr = win32::ForEachCategoryMoniker(native, [&](IMoniker& moniker) {
      ComPtr<IPropertyBag> bag;
      walk = moniker.BindToStorage(nullptr, nullptr, IID_IPropertyBag, win32::OutVoid(bag));
      if (SUCCEEDED(walk) && !bag) walk = E_POINTER;
      if (FAILED(walk)) return false;
      std::optional<std::u16string> path = win32::BagText(*bag.get(), L"DevicePath");
      std::string serial = path ? win32::UsbSerialOfInterface(*path) : std::string();
      devices->push_back({win32::BagText(*bag.get(), L"FriendlyName"), std::move(path),
                          win32::MonikerKey(native, win32::DisplayName(moniker)),
                          std::move(serial)});
      return true;
    });
    // A failed walk lists nothing rather than part of the category.
    const HRESULT failed = FAILED(hr) ? hr : walk;
    if (FAILED(failed)) {
      devices->clear();
      return failed;
    }
    return devices->empty() ? kSFalse : kSOk;
  }

  // The device is looked up again by its moniker's display name, so a device that has left its
  // category since it was listed is reported as gone rather than bound to a stale moniker.
  HResult BindFilter(const KsMoniker& device, KsFilter** out) override {
    if (out == nullptr) return kEPointer;
    *out = nullptr;
    GUID category{};
    std::string wanted;
    if (!win32::ParseMonikerKey(device.key, &category, &wanted)) return kEInvalidArg;
    const win32::ComCall com;
    if (FAILED(com.status())) return com.status();
    HRESULT bound = kErrDeviceNotConnected;
    const HRESULT hr = win32::ForEachCategoryMoniker(category, [&](IMoniker& moniker) {
      if (win32::DisplayName(moniker) != wanted) return true;
      ComPtr<IBaseFilter> filter;
      bound = moniker.BindToObject(nullptr, nullptr, IID_IBaseFilter, win32::OutVoid(filter));
      if (SUCCEEDED(bound) && filter) {
        win32::WrapComFilter(com.mta(), filter.Detach(), out);
        bound = kSOk;
      } else if (SUCCEEDED(bound)) {
        bound = kENoInterface;
      }
      return false;
    });
    return FAILED(hr) ? hr : bound;
  }
};

}  // namespace

KsBackend& SystemKsBackend() {
  static Win32KsBackend backend;
  return backend;
}

}  // namespace port
