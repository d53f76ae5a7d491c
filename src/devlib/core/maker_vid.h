// The bridge maker's USB vendor ID, chosen at build time (CMake cache variable PELIROW_MAKER_VID).
#pragma once

#include <cstdint>

#ifndef PELIROW_MAKER_VID
#error "PELIROW_MAKER_VID must be defined by the build"
#endif

static_assert(PELIROW_MAKER_VID >= 0 && PELIROW_MAKER_VID <= 0xFFFF, "a USB vendor ID has 16 bits");
inline constexpr uint16_t kMakerVid = PELIROW_MAKER_VID;
