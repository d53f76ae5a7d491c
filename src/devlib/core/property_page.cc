// The property pages of the first capture filter with the maker's unit, in the toolkit's
// modal property frame.
#include <memory>
#include <string>
#include <vector>

#include "devlib/core/entry_points.h"
#include "devlib/core/ks_category.h"

namespace devlib {

void ovVidHidCls_ShowPropertyPage(void* owner) {
  auto list = std::make_unique<CategoryDeviceList>();
  if (!port::Succeeded(EnumCategoryDevices(port::kCategoryVideoInput, list.get()))) return;
  for (size_t i = 0; i < list->count; ++i) {
    port::KsRef<port::KsFilter> filter;
    BindCategoryFilter(port::kCategoryVideoInput, list->paths[i], filter.Out());
    port::KsRef<port::KsControl> ks;
    if (!filter || !FindXuNodeVariant0(filter.get(), ks.Out())) continue;
    ks.Reset();
    std::vector<Guid> pages;
    std::u16string name;
    // A filter without pages, or a platform without a frame, shows nothing.
    if (port::Succeeded(filter->QueryPropertyPages(&pages)) &&
        port::Succeeded(filter->QueryName(&name))) {
      port::ShowKsPropertyFrame(owner, name, *filter.get(), pages);
    }
    return;
  }
}

}  // namespace devlib
