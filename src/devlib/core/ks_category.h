// The system device enumerator as discovery uses it: the devices of a category, a device's
// filter by its path, and the extension-unit node of a capture filter. All run on the thread
// that initialised COM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devlib/base/guid.h"
#include "platform/ks.h"

namespace devlib {

inline constexpr size_t kCategoryListDevices = 64;
inline constexpr size_t kCategoryStringChars = 512;

using CategoryString = std::array<char16_t, kCategoryStringChars>;

// The devices of a category in enumeration order: names[i] and paths[i] belong to device i,
// each zero-terminated (cut at 511 code units). Only the devices found take room: a table for
// all 64 would be 128 KiB to allocate and clear on every pass of every discovery.
struct CategoryDeviceList {
  uint16_t count = 0;
  std::vector<CategoryString> names;
  std::vector<CategoryString> paths;
};

// Devices without a friendly name or a path are left out; listing stops at 64 devices. An empty
// category is E_UNEXPECTED.
port::HResult EnumCategoryDevices(const Guid& category, CategoryDeviceList* list);
// The filter of the category's device whose path (or, without one, friendly name) equals path
// exactly, with one reference for the caller; *out stays null when none matches.
port::HResult BindCategoryFilter(const Guid& category, std::span<const char16_t> path,
                                 port::KsFilter** out);

// The USB serial number of the category's device at path; empty when it has none or is gone.
std::string CategoryDeviceSerial(const Guid& category, std::u16string_view path);

// Which XU variant the filter carries (variants tried before nodes) and on which node; -1 for
// none. On success *ks holds a reference to the filter's control interface.
// How often discovery asks a device that failed to answer its probe before it passes it over.
inline constexpr int kProbeAttempts = 3;

int FindXuNode(port::KsFilter* filter, port::KsControl** ks, int* node);
// Variant 0 on the first device-specific node only; stores the node id for variant 0.
int FindXuNodeVariant0(port::KsFilter* filter, port::KsControl** ks);

// The text of a zero-terminated UTF-16 string held in a fixed array.
std::u16string_view StringIn(std::span<const char16_t> text);

}  // namespace devlib
