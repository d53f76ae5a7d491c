// The KS port's interfaces over a bound DirectShow filter: IKsControl, IKsTopologyInfo,
// QueryFilterInfo and ISpecifyPropertyPages.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/ks.h"
#include "platform/win32/com_apartment.h"
#include "platform/win32/ks_headers.h"

namespace port::win32 {

// One IKsControl::KsProperty with the port's buffers. The property is copied first, so it may
// share its memory with data; an empty data span goes out as no buffer.
HResult CallKsProperty(IKsControl& control, std::span<const uint8_t> property,
                       std::span<uint8_t> data, uint32_t* bytes_returned);

// Wraps the filter, taking over the caller's reference; *out holds one reference for the caller.
void WrapComFilter(std::shared_ptr<MtaHold> mta, IBaseFilter* filter, KsFilter** out);

}  // namespace port::win32
