#include "platform/win32/usb_serial.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UsbSerial, OnlyAnInstancePartTheDeviceReportedIsASerialNumber) {
  const struct {
    const wchar_t* id;
    const wchar_t* serial;
  } cases[] = {
      {L"USB\\VID_1209&PID_0001\\SN-42", L"SN-42"},
      {L"usb\\vid_1209&pid_0001\\cam7", L"cam7"},
      // Windows made the instance up: the device has no serial number.
      {L"USB\\VID_1209&PID_0001\\5&2A3B4C5D&0&2", L""},
      // A function of a composite device: its parent holds the number.
      {L"USB\\VID_1209&PID_0001&MI_00\\6&1234ABCD&0&0000", L""},
      {L"HID\\VID_1209&PID_0001\\7&1&0", L""},
      {L"USB\\VID_1209&PID_0001\\", L""},
      {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(port::win32::SerialOfUsbDeviceId(c.id), c.serial) << std::wstring(c.id).size();
}

}  // namespace
