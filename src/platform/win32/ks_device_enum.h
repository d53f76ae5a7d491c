// The system device enumerator: the monikers of a device category and what their property bags
// and display names say.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/ks_headers.h"

namespace port::win32 {

// Calls visit for each moniker of the category until it returns false. S_FALSE for an empty
// category, the enumerator's error when it cannot be created.
HRESULT ForEachCategoryMoniker(const GUID& category, const std::function<bool(IMoniker&)>& visit);

// A BSTR variant's text; nullopt for a variant of any other type.
std::optional<std::u16string> VariantText(const VARIANT& value);
// A string property of a device's bag; nullopt when the device has none.
std::optional<std::u16string> BagText(IPropertyBag& bag, const wchar_t* name);
// The moniker's display name in UTF-8; empty when it has none.
std::string DisplayName(IMoniker& moniker);

// What the backend keeps to find a device again: its category and its moniker's display name.
std::string MonikerKey(const GUID& category, std::string_view display_name);
// False when key is not one MonikerKey made.
bool ParseMonikerKey(std::string_view key, GUID* category, std::string* display_name);

}  // namespace port::win32
