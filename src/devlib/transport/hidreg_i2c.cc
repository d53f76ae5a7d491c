// I2C traffic of a HID bridge: the extended report 0x97 where the device has it, else the legacy
// commands over reports 0x87 and 0x93.
#include <algorithm>
#include <span>

#include "devlib/base/log.h"
#include "devlib/transport/hid_reports.h"
#include "devlib/transport/hidreg.h"

namespace devlib {
namespace {

using hid_reports::Builder;
using hid_reports::Command;
using hid_reports::Report;

// The legacy write carries 3 bytes around sub-address and data, and a legacy read takes the
// whole 40-byte reply.
constexpr size_t kLegacyWriteMaxBytes = 37;
constexpr size_t kLegacyReadMaxData = 40;

uint8_t Bit4Flag(const I2cRequest& request) {
  return static_cast<uint8_t>((request.Flags >> 4) & 1);
}

uint8_t DevAddr(const I2cRequest& request) {
  return static_cast<uint8_t>(request.DevAddr);
}

std::span<const uint8_t> SubAddr(const I2cRequest& request) {
  return std::span(request.SubAddr).first(request.SubAddrLen);
}

std::span<const uint8_t> Data(const I2cRequest& request) {
  return std::span(request.Data).first(request.DataLen);
}

const char* OkOrFail(bool ok) {
  return ok ? "OK" : "FAIL";
}

bool LegacyRead(void* handle, I2cRequest& request, bool extended) {
  if (request.SubAddrLen != 0 && (request.Flags & kI2cFlagSubAddr) != 0) {
    // Point the device at the sub-address first; the read then continues from there.
    I2cRequest pointer = request;
    pointer.DataLen = 0;
    if (!hidreg_I2cWriteEx(handle, &pointer, extended)) return false;
  }
  const Command command{static_cast<uint8_t>(extended ? 0x06 : 0x02), DevAddr(request),
                        request.DataLen, extended ? Bit4Flag(request) : uint8_t{0x01}};
  if (!hid_reports::SetCommand(handle, command)) return false;
  std::fill(std::begin(request.Data), std::end(request.Data), 0);
  if (!hid_reports::GetData(handle, request.Data)) return false;
  return extended || hidreg_I2cBusError(handle) == 0;
}

bool LegacyWrite(void* handle, const I2cRequest& request, bool extended) {
  const Command command{static_cast<uint8_t>(extended ? 0x07 : 0x03), 0x00, 0x00, 0x00};
  if (!hid_reports::SetCommand(handle, command)) return false;
  Report report;
  Builder builder(report);
  builder.Put(DevAddr(request))
      .Put(static_cast<uint8_t>(request.SubAddrLen + request.DataLen))
      .Put(request.DataLen != 0 ? uint8_t{1} : Bit4Flag(request));
  if (request.SubAddrLen != 0 && (request.Flags & kI2cFlagSubAddr) != 0)
    builder.Put(SubAddr(request));
  builder.Put(Data(request));
  if (!hid_reports::SetData(handle, report)) return false;
  return extended || hidreg_I2cBusError(handle) == 0;
}

}  // namespace

int hidreg_I2cReadEx(void* handle, I2cRequest* request, bool extended) {
  if (request == nullptr || request->SubAddrLen > kExtendedReadMaxSubAddr ||
      request->DataLen > kExtendedReadMaxData)
    return 0;

  Report report;
  Builder(report)
      .Put(0x0C)
      .Put(0x00)
      .Put(DevAddr(*request))
      .Put(Bit4Flag(*request))
      .Put(request->SubAddrLen)
      .Put(SubAddr(*request))
      .Put(request->DataLen);
  const bool sent = hid_reports::SetExtended(handle, report);
  Log("HID I2C Read Ex SetCMD: %s ,RAW Data(8 bytes) : 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, "
      "0x%02X, 0x%02X, 0x%02X.",
      OkOrFail(sent), report[0], report[1], report[2], report[3], report[4], report[5], report[6],
      report[7]);
  if (!sent) return LegacyRead(handle, *request, extended) ? 1 : 0;

  // Only the count byte decides, so a refused get (which leaves the buffer) reads as count 0.
  // A count short of the request would hand back bytes the device never sent.
  std::fill_n(report.begin(), 4, 0);
  hid_reports::GetData(handle, report);
  const bool ok =
      report[0] >= std::max<uint8_t>(request->DataLen, 1) && report[0] <= kMaxExtendedReplyCount;
  if (ok) std::copy_n(report.begin() + 1, request->DataLen, request->Data);
  Log("HID I2C Read Ex ReadBack: %s ,RAW Data(8 bytes) :0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, "
      "0x%02X, 0x%02X, 0x%02X.",
      OkOrFail(sent), report[0], report[1], report[2], report[3], report[4], report[5], report[6],
      report[7]);
  return ok ? 1 : 0;
}

int hidreg_I2cWriteEx(void* handle, I2cRequest* request, bool extended) {
  if (request == nullptr || request->SubAddrLen + request->DataLen > kExtendedWriteMaxBytes)
    return 0;
  static_assert(kExtendedWriteMaxBytes <= kLegacyWriteMaxBytes);

  Report report;
  Builder(report)
      .Put(0x0D)
      .Put(0x00)
      .Put(DevAddr(*request))
      .Put(Bit4Flag(*request))
      .Put(request->SubAddrLen)
      .Put(SubAddr(*request))
      .Put(request->DataLen)
      .Put(Data(*request));
  const bool sent = hid_reports::SetExtended(handle, report);
  if (sent) hid_reports::SetData(handle, report);  // the device has taken the write already
  Log("HID I2C Write Ex : %s ,RAW Data(8 bytes) : 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, "
      "0x%02X, 0x%02X.",
      OkOrFail(sent), report[0], report[1], report[2], report[3], report[4], report[5], report[6],
      report[7]);
  if (sent) return 1;
  return LegacyWrite(handle, *request, extended) ? 1 : 0;
}

static_assert(kLegacyReadMaxData == kHidDataBytes);

}  // namespace devlib
