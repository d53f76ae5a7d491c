// Any device behaviour behind the BDA KS property set (devlib/transport/bdaks.h), on receivers
// and on capture filters, with the input layout and the invariants of property_set_reply.h: what
// every get leaves in the buffer and which requests fail come from the input, and so do the
// public calls' arguments.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devlib/transport/bdaks.h"
#include "property_set_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::PropertySet kSet{devlib::kBdaPropertySet,
                                      {devlib::BDAKS_REG_SELECT, devlib::BDAKS_REG_DATA},
                                      {devlib::BDAKS_I2C},
                                      4};
  return fuzz::RunPropertySetInput(kSet, std::span(data, size));
}
