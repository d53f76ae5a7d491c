/*
 * Hands the port's clock to Win32; the 32-bit millisecond count wraps to zero after about 49.7
 * days.
 */
#include <windows.h>

#include "platform/clock.h"

namespace port {
namespace {

class Win32Clock final : public Clock {
 public:
  uint32_t TickCount() override { return ::GetTickCount(); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

Clock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace port
