// COM initialisation of the initialising thread. Only the Windows build has COM; elsewhere the
// kernel-streaming port needs no apartment, and these do nothing.
#pragma once

namespace devlib {

void InitializeCom();
void UninitializeCom();

}  // namespace devlib
