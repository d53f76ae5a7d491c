// Owners of the GDI and user-interface handles the dialog creates.
#pragma once

#include "shell/win32/windows_api.h"

#include <memory>
#include <type_traits>

namespace shell_win32 {

// Serves both brushes and fonts, since DeleteObject releases either. The object must no longer be
// selected into a device context when its holder lets go.
struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
// Only for icons the holder owns, such as those LoadImageW makes without LR_SHARED; a shared icon
// must not be destroyed.
struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct AcceleratorDeleter {
  void operator()(HACCEL table) const { DestroyAcceleratorTable(table); }
};
// DestroyMenu takes submenus with it, so a submenu needs no holder of its own.
struct MenuDeleter {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};

using BrushHandle = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
using AcceleratorHandle = std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorDeleter>;
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

}  // namespace shell_win32
