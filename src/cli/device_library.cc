/*
 * Opens the device library for the lifetime of one command, then finds and describes the device
 * the command addresses. AddressedDevice takes the LibraryConnection for its count, so the library
 * has been initialised before the index is checked and DescribeDevice asks for details. Refusals
 * are printed through the Context and come back as nullopt, leaving the caller to choose the exit
 * status.
 */
#include "cli/device_library.h"

#include <cstdio>
#include <string>

#include "devlib/ovvidhidcls.h"

namespace cli {

LibraryConnection::LibraryConnection() {
  // A failed initialisation leaves count_ at 0, which AddressedDevice reports as "no device
  // found".
  if (devlib::ovVidHidCls_Init() != 0) count_ = devlib::ovVidHidCls_GetDevCount();
}

LibraryConnection::~LibraryConnection() {
  devlib::ovVidHidCls_UnInit();
}

DeviceInfo DescribeDevice(int index) {
  DeviceInfo info;
  info.index = index;
  info.kind = static_cast<devlib::DeviceKind>(devlib::ovVidHidCls_GetDevKind());
  // The generation the library read at initialisation, which its byte-order rules follow;
  // asking the chip again would only add traffic.
  if (devlib::DeviceAttributes attributes;
      devlib::ovVidHidCls_Dev_GetAttributes(index, &attributes)) {
    info.variant = attributes.variant;
    info.gen = attributes.gen;
  }
  return info;
}

DeviceIds GetDeviceIds(int index) {
  devlib::DeviceAttributes attributes;
  if (!devlib::ovVidHidCls_Dev_GetAttributes(index, &attributes)) return {};
  return {attributes.vid, attributes.pid};
}

std::string FormatIds(const DeviceIds& ids) {
  // Nine characters and the NUL fit: vid 0x12 and pid 0x3 give "0012:0003".
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", ids.vid, ids.pid);
  return text;
}

std::optional<DeviceInfo> AddressedDevice(const Context& context,
                                          const LibraryConnection& library) {
  const int index = context.options.device;
  if (library.count() == 0) {
    context.Refuse("no device found");
    return std::nullopt;
  }
  // Zero devices were refused above, so an empty table cannot print "indexes 0 to -1" here.
  if (index >= library.count()) {
    context.Refuse("no device " + std::to_string(index) + " (found " +
                   std::to_string(library.count()) + ", indexes 0 to " +
                   std::to_string(library.count() - 1) + ")");
    return std::nullopt;
  }
  return DescribeDevice(index);
}

std::optional<DeviceInfo> AddressedDevice(const Context& context, const LibraryConnection& library,
                                          devlib::DeviceOperation operation) {
  std::optional<DeviceInfo> device = AddressedDevice(context, library);
  // A missing device returns here too: the first overload has already printed its refusal, and a
  // second message would be wrong.
  if (!device || devlib::DeviceOffers(device->index, operation)) return device;
  std::string transport = devlib::DeviceKindName(device->kind);
  if (device->kind == devlib::DeviceKind::VideoClass)
    transport += " variant " + std::to_string(device->variant);
  context.Refuse("device " + std::to_string(device->index) + " (" + transport + ") carries no " +
                 devlib::DeviceOperationName(operation));
  return std::nullopt;
}

}  // namespace cli
