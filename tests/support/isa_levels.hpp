#pragma once
// For tests that compare a kernel's variants (src/isa/isa.hpp): the levels
// this processor runs, and a scope that runs the kernels at most at one.
#include <vector>

#include "isa/isa.hpp"

namespace quarnelite::testing {

// The kernels run at most at `level` while this lives.
class IsaLimit {
 public:
  explicit IsaLimit(isa::Level level) { isa::set_limit(level); }
  ~IsaLimit() { isa::set_limit(isa::Level::v4); }
  IsaLimit(const IsaLimit&) = delete;
  IsaLimit& operator=(const IsaLimit&) = delete;
};

// The levels this processor runs, v2 first.
inline std::vector<isa::Level> isa_levels() {
  std::vector<isa::Level> all{isa::Level::v2};
  if (isa::supported() >= isa::Level::v3) all.push_back(isa::Level::v3);
  if (isa::supported() >= isa::Level::v4) all.push_back(isa::Level::v4);
  return all;
}

}  // namespace quarnelite::testing
