#pragma once
#include "fdtd/kernel/field.hpp"

namespace quarnelite::fdtd {

// E or H (kernel/field.hpp).
using kernel::Field;
using kernel::debug;

}  // namespace quarnelite::fdtd
