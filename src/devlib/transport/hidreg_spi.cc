// SPI command transactions of a HID bridge: a write phase carries the command and any data out,
// a read phase brings data back; EndFlag releases chip select after the step.
#include <algorithm>
#include <span>

#include "devlib/transport/hid_reports.h"
#include "devlib/transport/hidreg.h"

namespace devlib {
namespace {

using hid_reports::Builder;
using hid_reports::Report;

// The write phase's data report has 3 bytes before command and data; a read phase takes the
// whole 40-byte reply.
constexpr size_t kWriteMaxBytes = 37;
constexpr size_t kReadMaxData = 40;

}  // namespace

int hidreg_SpiCmdWrite(void* handle, SpiCmdRequest* request) {
  if (request == nullptr || request->CmdLen + request->DataLen > kWriteMaxBytes) return 0;
  if (!hid_reports::SetCommand(handle, {0x0B, 0x00, 0x00, 0x00})) return 0;
  Report report;
  Builder(report)
      .Put(hid_reports::Low(request->Target))
      .Put(static_cast<uint8_t>(request->CmdLen + request->DataLen))
      .Put(request->EndFlag)
      .Put(std::span(request->Cmd).first(request->CmdLen))
      .Put(std::span(request->Data).first(request->DataLen));
  return hid_reports::SetData(handle, report) ? 1 : 0;
}

int hidreg_SpiCmdRead(void* handle, SpiCmdRequest* request) {
  if (request == nullptr || request->CmdLen > kWriteMaxBytes || request->DataLen > kReadMaxData)
    return 0;
  if (request->CmdLen != 0) {
    // The command goes out alone, chip select held for the read phase.
    SpiCmdRequest command = *request;
    command.EndFlag = 0;
    command.DataLen = 0;
    if (!hidreg_SpiCmdWrite(handle, &command)) return 0;
  }
  if (!hid_reports::SetCommand(
          handle, {0x0A, hid_reports::Low(request->Target), request->DataLen, request->EndFlag}))
    return 0;
  std::fill(std::begin(request->Data), std::end(request->Data), 0);
  return hid_reports::GetData(handle, request->Data) ? 1 : 0;
}

}  // namespace devlib
