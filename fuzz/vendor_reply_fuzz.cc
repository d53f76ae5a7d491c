// Any device behaviour behind the vendor-video KS property set (devlib/transport/vendks.h), with
// the input layout and the invariants of property_set_reply.h: what every get leaves in the
// buffer and which requests fail come from the input, and so do the public calls' arguments.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devlib/transport/vendks.h"
#include "property_set_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::PropertySet kSet{devlib::kVendorVideoPropertySet,
                                      {devlib::VENDKS_REG_SELECT, devlib::VENDKS_REG_DATA},
                                      {devlib::VENDKS_I2C_READ_REQUEST, devlib::VENDKS_I2C_DATA,
                                       devlib::VENDKS_SPI_READ_REQUEST, devlib::VENDKS_SPI_DATA},
                                      3};
  return fuzz::RunPropertySetInput(kSet, std::span(data, size));
}
