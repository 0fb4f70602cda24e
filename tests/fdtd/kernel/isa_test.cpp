#include <gtest/gtest.h>

#include <fmt/format.h>

#include "../../support/isa_levels.hpp"
#include "driven.hpp"
#include "fdfd/three/averaging.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using namespace testing;

// The set-up (the averaged permittivity), 30 row-parallel steps and 30
// blocked steps at every instruction-set level equal those at x86-64-v2 to
// the last bit: E, H, psi, probe samples and transforms. Rows of 5, 13 and
// 37 cells leave every vector width a remainder; CPML on every axis runs the
// x, y and z slab rows.
TEST(IsaVariants, GiveTheBaselineBits) {
  if (!isa::variants_built()) GTEST_SKIP() << "a native build has one variant of each kernel";
  struct Case {
    const char* name;
    Grid3d grid;
    std::array<Boundary, 3> axes;
  };
  const Case cases[] = {
      {"5 x 12 x 6", {5, 12, 6, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(2, 1), cpml(3, 3), wall()}},
      {"13 x 10 x 9", {13, 10, 9, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(2, 2), cpml(2, 2), cpml(2, 2)}},
      {"37 x 16 x 5", {37, 16, 5, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(4, 3), periodic(0.3), cpml(2, 2)}},
  };
  constexpr std::size_t steps = 30;
  for (const Case& c : cases) {
    std::optional<Simulation> row_baseline, blocked_baseline;
    for (isa::Level level : quarnelite::testing::isa_levels()) {
      const quarnelite::testing::IsaLimit limit(level);
      ASSERT_EQ(isa::current(), level);
      const auto where = fmt::format("{}, {}", c.name, isa::name(level));
      pool::with_threads(3, [&] {
        Simulation row = driven(c.grid, c.axes);
        Simulation blocked = row;
        row.kernel = Kernel::RowParallel;
        for (std::size_t n = 0; n < steps; ++n) row.step();
        if (kernel::blocked::blockable(blocked.grid, blocked.e_stencil, blocked.h_stencil))
          blocked.step_tiled({2, 3, true}, steps);
        else
          for (std::size_t n = 0; n < steps; ++n) blocked.step();
        if (!row_baseline) {
          row_baseline = std::move(row);
          blocked_baseline = std::move(blocked);
          return;
        }
        for (std::size_t k = 0; k < 3; ++k)
          EXPECT_TRUE(same_bits(row.e_coefficient[k], row_baseline->e_coefficient[k])) << where;
        EXPECT_TRUE(same_state(row, *row_baseline)) << where;
        EXPECT_TRUE(same_samples(row, *row_baseline)) << where;
        EXPECT_TRUE(same_state(blocked, *blocked_baseline)) << where;
        EXPECT_TRUE(same_samples(blocked, *blocked_baseline)) << where;
      });
    }
  }
}

}  // namespace
}  // namespace quarnelite::fdtd
