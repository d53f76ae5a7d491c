// <windows.h> for the dialog's Win32 code, without the macros that would rename the portable
// interfaces' members (MessageBox, PostMessage) and the template's button ids (IDOK, IDCANCEL):
// call the wide functions by their own names instead.
#pragma once

#include <windows.h>

#undef MessageBox
#undef PostMessage
#undef IDOK
#undef IDCANCEL
