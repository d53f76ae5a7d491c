/*
 * Walks the monikers of a device category and turns what they say into text, and makes and splits
 * the key by which a device is found again. A key is the category's GUID text followed directly by
 * the display name; the fixed length of the GUID text is what lets ParseMonikerKey split it
 * without a separator. These functions start no COM apartment, so the calling thread must already
 * be in one.
 */
#include "platform/win32/ks_device_enum.h"

#include <string_view>

#include "platform/win32/ansi_text.h"
#include "platform/win32/com_ptr.h"

namespace port::win32 {
namespace {

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
constexpr size_t kGuidTextChars = 38;

}  // namespace

HRESULT ForEachCategoryMoniker(const GUID& category, const std::function<bool(IMoniker&)>& visit) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                OutVoid(devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(category, monikers.Out(), 0);
  // An empty category is a success code, S_FALSE, with no enumerator; testing with SUCCEEDED alone
  // would go on to use a null pointer.
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  if (!monikers) return S_FALSE;
  for (;;) {
    // Declared inside the loop so that each moniker is released before the next is fetched; visit
    // must take its own reference to keep one.
    ComPtr<IMoniker> moniker;
    if (monikers->Next(1, moniker.Out(), nullptr) != S_OK || !moniker) return S_OK;
    // A visit that stops early gives S_OK just as a full walk does, so the caller has to record
    // whether it found anything.
    if (!visit(*moniker.get())) return S_OK;
  }
}

std::optional<std::u16string> VariantText(const VARIANT& value) {
  if (value.vt != VT_BSTR || value.bstrVal == nullptr) return std::nullopt;
  // A BSTR knows its length; it may hold no terminator of its own in between.
  const wchar_t* text = value.bstrVal;
  return std::u16string(text, text + SysStringLen(value.bstrVal));
}

std::optional<std::u16string> BagText(IPropertyBag& bag, const wchar_t* name) {
  VARIANT value;
  VariantInit(&value);  // VT_EMPTY: the bag's own type, checked below
  std::optional<std::u16string> text;
  if (SUCCEEDED(bag.Read(name, &value, nullptr))) text = VariantText(value);
  // Frees the BSTR that Read allocated; text holds its own copy by then.
  VariantClear(&value);
  return text;
}

std::string DisplayName(IMoniker& moniker) {
  ComPtr<IBindCtx> context;
  if (FAILED(CreateBindCtx(0, context.Out()))) return {};
  LPOLESTR name = nullptr;
  if (FAILED(moniker.GetDisplayName(context.get(), nullptr, &name)) || name == nullptr) return {};
  // Converted before the name is freed; GetDisplayName leaves that memory to its caller.
  std::string text = ToUtf8(name);
  CoTaskMemFree(name);
  return text;
}

std::string MonikerKey(const GUID& category, std::string_view display_name) {
  wchar_t guid[kGuidTextChars + 1] = {};
  StringFromGUID2(category, guid, static_cast<int>(std::size(guid)));
  return ToUtf8(guid) + std::string(display_name);
}

bool ParseMonikerKey(std::string_view key, GUID* category, std::string* display_name) {
  // At least one character must follow the GUID: a 38-character key is refused, while one of 50
  // splits into 38 and 12.
  if (key.size() <= kGuidTextChars) return false;
  // GUID text is ASCII: widened byte by byte.
  std::wstring guid(key.begin(), key.begin() + kGuidTextChars);
  // Expects the braces too, as StringFromGUID2 writes them. display_name is left alone when this
  // fails.
  if (FAILED(IIDFromString(guid.c_str(), category))) return false;
  display_name->assign(key.substr(kGuidTextChars));
  return true;
}

}  // namespace port::win32
