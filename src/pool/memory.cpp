#include "pool/memory.hpp"

#include <limits>

#include <unistd.h>

namespace quarnelite::pool {

std::size_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return std::numeric_limits<std::size_t>::max();
  const auto p = static_cast<std::size_t>(pages), s = static_cast<std::size_t>(size);
  return p > std::numeric_limits<std::size_t>::max() / s ? std::numeric_limits<std::size_t>::max() : p * s;
}

}  // namespace quarnelite::pool
