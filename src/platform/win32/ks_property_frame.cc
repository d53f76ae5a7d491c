/*
 * Shows the property pages of one filter in OLE's modal frame, converting the port's GUIDs and
 * caption first and keeping OLE initialised just around the call.
 */
#include "platform/win32/ks_property_frame.h"

#include <string>
#include <vector>

#include "platform/win32/ks_headers.h"

namespace port::win32 {
namespace {

class Win32PropertyFrame final : public KsPropertyFrame {
 public:
  HResult Show(void* owner, std::u16string_view caption, KsFilter& object,
               std::span<const Guid> pages) override {
    // NativeObject returns a void* made from an IUnknown*, so this cast is the matching one. The
    // pointer is borrowed: object must outlive the frame.
    auto* native = static_cast<IUnknown*>(object.NativeObject());
    if (native == nullptr || pages.empty()) return kENoInterface;
    std::vector<CLSID> clsids;
    for (const Guid& page : pages)
      clsids.push_back(ToGuid(page));
    const std::wstring title(caption.begin(), caption.end());
    // S_FALSE, for a thread already initialised, passes as success and needs its OleUninitialize
    // as well.
    const HRESULT ole = OleInitialize(nullptr);
    if (FAILED(ole)) return ole;
    IUnknown* objects[] = {native};
    const HRESULT hr =
        OleCreatePropertyFrame(static_cast<HWND>(owner), 0, 0, title.c_str(), 1, objects,
                               static_cast<ULONG>(clsids.size()), clsids.data(), 0, 0, nullptr);
    OleUninitialize();
    return hr;
  }
};

}  // namespace

KsPropertyFrame& OlePropertyFrame() {
  static Win32PropertyFrame frame;
  return frame;
}

}  // namespace port::win32
