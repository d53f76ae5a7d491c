// The device library's public face: the one devlib header the job engine and the front ends
// include. It brings the entry points (request level, then the boot memory's), the records, the
// register map, the flash driver's calls, the log and the mutex.
#pragma once

#include "devlib/base/chip.h"
#include "devlib/base/library_mutex.h"
#include "devlib/base/library_state.h"
#include "devlib/base/log.h"
#include "devlib/base/requests.h"
#include "devlib/base/status.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/boot/write_protect.h"
#include "devlib/core/device_operations.h"
#include "devlib/core/entry_points.h"
#include "devlib/storage/memory_range.h"
#include "devlib/storage/pvc2.h"
#include "devlib/storage/pvc2_records.h"
#include "devlib/storage/sflash.h"
