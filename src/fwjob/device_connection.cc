/*
 * Reduces devlib's result codes to 1 or 0; the open flag in g_fwJobState makes version and
 * register calls fail until fwjob_OpenDevice has succeeded.
 */
#include "fwjob/device_connection.h"

#include "devlib/ovvidhidcls.h"
#include "fwjob/job_state.h"

namespace fwjob {

int fwjob_OpenDevice() {
  FwJobState& s = g_fwJobState;
  // Closing an open session first keeps a second init from stacking on it.
  if (s.g_device) {
    devlib::ovVidHidCls_UnInit();
    s.g_device = 0;
  }
  s.g_device = devlib::ovVidHidCls_Init() == 1 ? 1 : 0;
  s.deviceCount = 0;
  s.deviceCount = devlib::ovVidHidCls_GetDevCount();
  // A nonzero count is not enough: after a failed init this still returns 0.
  if (s.deviceCount != 0) return s.g_device;
  devlib::ovVidHidCls_UnInit();
  s.g_device = 0;
  return 0;
}

void fwjob_CloseDevice() {
  FwJobState& s = g_fwJobState;
  s.deviceCount = 0;
  if (s.g_device) {
    devlib::ovVidHidCls_UnInit();
    s.g_device = 0;
  }
}

int fwjob_GetFwVersion(uint8_t* major, uint8_t* minor) {
  if (!g_fwJobState.g_device || major == nullptr || minor == nullptr) return 0;
  *major = 0;
  *minor = 0;
  return devlib::ovVidHidCls_GetFwVersion(major, minor) >= 0 ? 1 : 0;
}

int fwjob_RegRead(uint16_t reg, uint8_t len, uint32_t* value) {
  if (!g_fwJobState.g_device || value == nullptr) return 0;
  // Any non-negative result counts as success, whereas init must return exactly 1.
  return devlib::ovVidHidCls_RegRead(reg, len, value) >= 0 ? 1 : 0;
}

int fwjob_RegWrite(uint16_t reg, uint8_t len, uint32_t value) {
  if (!g_fwJobState.g_device) return 0;
  return devlib::ovVidHidCls_RegWrite(reg, len, &value) >= 0 ? 1 : 0;
}

}  // namespace fwjob
