#include "isa/isa.hpp"

#include <gtest/gtest.h>

#include "../support/isa_levels.hpp"

namespace quarnelite::isa {
namespace {

TEST(Isa, LevelsHaveTheirNames) {
  EXPECT_EQ(name(Level::v2), "x86-64-v2");
  EXPECT_EQ(name(Level::v3), "x86-64-v3");
  EXPECT_EQ(name(Level::v4), "x86-64-v4");
}

// The limit lowers the level the kernels run at, never raises it above the
// processor's, and v4 lifts it; the variant called follows the level.
TEST(Isa, LimitLowersTheLevelAndPicksItsVariant) {
  using Kernel = int();
  static constexpr Variants<Kernel> variants{[] { return 2; }, [] { return 3; }, [] { return 4; }};
  for (Level limit : {Level::v2, Level::v3, Level::v4}) {
    const testing::IsaLimit scope(limit);
    const Level level = current();
    EXPECT_EQ(level, std::min(limit, supported()));
    EXPECT_EQ(variants()(), variants_built() ? 2 + static_cast<int>(level) : 2);
  }
  EXPECT_EQ(current(), supported());
}

}  // namespace
}  // namespace quarnelite::isa
