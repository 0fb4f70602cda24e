// The registry's content, in order.
#include "backend/library_lu.hpp"
#include "backend/quarnelite.hpp"
#include "backend/registry.hpp"

namespace quarnelite::backend::registry {

// Order matters: direct() returns the first entry with the sought name, and its error lists names
// in this order.
std::vector<Entry> create() {
  std::vector<Entry> entries;
  entries.push_back(Entry{std::make_shared<const Quarnelite>()});
  entries.push_back(Entry{std::make_shared<const LibraryLu>()});
  return entries;
}

}  // namespace quarnelite::backend::registry
