// A GUID as Windows defines it: property sets and node types are named by these.
#pragma once

#include "platform/guid.h"

namespace devlib {

using Guid = port::Guid;

}  // namespace devlib
