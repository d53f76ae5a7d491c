// What the system does with a window handle: post it messages and show message boxes over it.
#pragma once

#include <cstdint>
#include <string_view>

namespace port {

// Message box buttons and answers, with the values Windows gives them.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbIconExclamation = 0x30;  // combined with the buttons
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class Window {
 public:
  virtual ~Window() = default;
  // Queues a message for the window's thread; never blocks, and messages arrive in order.
  virtual bool PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) = 0;
  // Shows a modal message box and returns the button pressed (kIdOk or kIdCancel).
  virtual int MessageBox(std::string_view text, std::string_view caption, uint32_t type) = 0;
};

}  // namespace port
