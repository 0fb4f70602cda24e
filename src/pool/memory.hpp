#pragma once
// How much memory the machine has: solvers refuse a request whose working
// blocks cannot fit before they allocate them.
#include <cstddef>

namespace quarnelite::pool {

// The physical memory in bytes; the largest size_t when the system does not
// tell (nothing is refused then).
std::size_t physical_memory();

}  // namespace quarnelite::pool
