#include "devlib/transport/hidreq.h"

#include <algorithm>
#include <iterator>

#include "devlib/base/log.h"
#include "devlib/transport/hid_reports.h"

namespace devlib {
namespace {

using hid_reports::Builder;
using hid_reports::Report;

// The code, the 32-byte command block, and zeros to the end of the report.
Report CommandReport(uint8_t code, const CustomCmdBuffer& buffer) {
  Report report;
  Builder(report).Put(code).Put(buffer.Operands);
  return report;
}

}  // namespace

int hidreq_Custom_CMD_Read(void* handle, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return 0;
  Report report = CommandReport(0x1D, *buffer);
  if (!hid_reports::SetExtended(handle, report)) return 0;
  report.fill(0);
  if (!hid_reports::GetData(handle, report)) {
    Log("[%s] Fail. (Data: 0x%X, 0x%X, 0x%X, 0x%X)", "hidreq_Custom_CMD_Read", report[0], report[1],
        report[2], report[3]);
    return 0;
  }
  Log("[%s] OK. (Data: 0x%X, 0x%X, 0x%X, 0x%X)", "hidreq_Custom_CMD_Read", report[0], report[1],
      report[2], report[3]);
  std::copy_n(report.begin(), std::size(buffer->Operands), buffer->Operands);
  return 1;
}

int hidreq_Custom_CMD_Write(void* handle, CustomCmdBuffer* buffer) {
  if (buffer == nullptr) return 0;
  const Report report = CommandReport(0x1E, *buffer);
  if (!hid_reports::SetExtended(handle, report)) return 0;
  const bool ok = hid_reports::SetData(handle, report);
  if (ok) {
    Log("[%s] OK(0x%X, 0x%X, 0x%X, 0x%X)", "hidreq_Custom_CMD_Write", report[0], report[1],
        report[2], report[3]);
  } else {
    Log("[%s] Fail(0x%X, 0x%X, 0x%X, 0x%X)", "hidreq_Custom_CMD_Write", report[0], report[1],
        report[2], report[3]);
  }
  return ok ? 1 : 0;
}

}  // namespace devlib
