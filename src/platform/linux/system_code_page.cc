// Linux has no ANSI code page of its own; the tool's text comes from and goes to Windows
// machines, whose western default is Windows-1252.
#include "platform/code_page.h"

namespace port {

const CodePage& SystemCodePage() {
  return Windows1252();
}

}  // namespace port
