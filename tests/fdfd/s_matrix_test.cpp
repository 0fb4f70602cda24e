#include <gtest/gtest.h>

#include <cmath>

#include "../support/error_reason.hpp"
#include "fdfd/solver2d.hpp"
#include "guide_fixture.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd {
namespace {

using ports::Direction;
using quarnelite::testing::reason;
using testing::Guide;

Solver2d solver_of(const Guide& guide, bool h_along_z) {
  auto s = Solver2d::new_on(guide.grid, h_along_z, guide.eps(), guide.boundaries, backend::Choice::own(),
                            guide.wavelength);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

ports::PortMode fundamental(const Solver2d& s, std::size_t column) {
  auto modes = s.port_modes_within(column, 0, s.grid().ny, 1);
  if (!modes || modes->empty()) throw std::runtime_error("no port mode");
  return (*modes)[0];
}

// A straight guide between a Forward port at c1 and a Backward port at c2:
// the wave arrives with the phase beta_d (c2 - c1) dx and unit modulus, the
// PMLs reflect almost nothing, and S is reciprocal.
TEST(SMatrix, StraightGuideTransmitsWithThePropagationPhase) {
  const Guide guide;
  for (bool h : {false, true}) {
    const Solver2d s = solver_of(guide, h);
    const std::size_t c1 = 13, c2 = 34;
    const std::vector<ports::Port> ports{{fundamental(s, c1), Direction::Forward},
                                         {fundamental(s, c2), Direction::Backward}};
    const auto sm = s.s_matrix(ports);
    ASSERT_TRUE(sm) << sm.error().message();
    const Complex beta = ports[0].mode.beta;
    const Complex expected = std::exp(Complex(0, 1) * beta * (static_cast<double>(c2 - c1) * guide.grid.dx));
    const auto& S = *sm;
    EXPECT_NEAR(std::abs(S[1][0]), 1.0, 1e-3) << h;
    EXPECT_LT(std::abs(S[1][0] - expected), 1e-3) << h << " " << S[1][0] << " " << expected;
    EXPECT_LT(std::abs(S[0][1] - S[1][0]), 1e-6) << h;
    EXPECT_LT(std::abs(S[0][0]), 1e-2) << h;
    EXPECT_LT(std::abs(S[1][1]), 1e-2) << h;
  }
}

// The driven port's own incident amplitude is p_k: a Backward launch with H
// along z negates the profile and the amplitude split negates it back.
TEST(SMatrix, DrivenPortSeesItsPowerFactor) {
  const Guide guide;
  for (bool h : {false, true}) {
    const Solver2d s = solver_of(guide, h);
    const auto mode = fundamental(s, 30);
    const double k0 = s.k0(), dx = guide.grid.dx, dy = guide.grid.dy;
    for (Direction d : {Direction::Forward, Direction::Backward}) {
      const auto field = s.solve_system(s.mode_source(mode, d));
      ASSERT_TRUE(field);
      const auto [a, b] = field->mode_amplitudes(mode);
      const Complex incident = d == Direction::Forward ? a : b, outgoing = d == Direction::Forward ? b : a;
      EXPECT_LT(std::abs(incident - 1.0), 1e-3) << h << " " << ports::debug(d) << " " << incident;
      EXPECT_LT(std::abs(outgoing), 1e-2) << h << " " << ports::debug(d);
    }
    // The power factor of a real beta_d is real.
    const Complex p2 = dy * std::sin(mode.beta * dx) / (2 * k0 * dx);
    EXPECT_GT(p2.real(), 0);
  }
}

// With PML x ends the source lives on the two columns at the mask's edge;
// with a Bloch x axis the wrap is a second edge.
TEST(SMatrix, ModeSourceSitsOnTheMaskEdges) {
  Guide guide;
  for (bool bloch : {false, true}) {
    if (bloch) guide.boundaries.x = {AxisBoundary::Bloch{0.0}};
    const Solver2d s = solver_of(guide, true);
    const std::size_t c = 20, nx = guide.grid.nx;
    const auto mode = fundamental(s, c);
    for (Direction d : {Direction::Forward, Direction::Backward}) {
      const auto b = s.mode_source(mode, d);
      std::vector<bool> live(nx, false);
      for (std::size_t k = 0; k < b.size(); ++k)
        if (b[k] != Complex(0.0)) live[k % nx] = true;
      std::vector<bool> expected(nx, false);
      if (d == Direction::Forward) expected[c - 1] = expected[c] = true;
      else expected[c + 1] = expected[c + 2] = true;
      if (bloch) expected[0] = expected[nx - 1] = true;
      EXPECT_EQ(live, expected) << bloch << " " << ports::debug(d);
    }
  }
}

TEST(SMatrix, RefusesModesOfOtherProblems) {
  const Guide guide;
  const Solver2d e = solver_of(guide, false), h = solver_of(guide, true);
  const std::string refusal = "fdfd port | a port's mode must come from this problem's port_modes";
  const auto mode_e = fundamental(e, 20);
  EXPECT_EQ(reason(h.s_matrix(std::vector<ports::Port>{{mode_e, Direction::Forward}}).error()), refusal);
  auto shorter = fundamental(h, 20);
  shorter.profile.pop_back();
  auto far = fundamental(h, 20);
  far.column = guide.grid.nx - 1;
  auto other_k0 = fundamental(h, 20);
  other_k0.k0 *= 1.0000001;
  auto other_dx = fundamental(h, 20);
  other_dx.dx = 0.04;
  for (const auto& mode : {shorter, far, other_k0, other_dx}) {
    EXPECT_EQ(reason(h.s_matrix(std::vector<ports::Port>{{mode, Direction::Forward}}).error()), refusal);
    EXPECT_THROW((void)h.mode_source(mode, Direction::Forward), Panic);
    if (mode.profile.size() == guide.grid.ny) {
      const auto field = h.solve_system(std::vector<Complex>(guide.grid.cells()));
      EXPECT_THROW((void)field->mode_amplitudes(mode), Panic);
    }
  }
  EXPECT_TRUE(h.s_matrix({})->empty());
  // Two identical ports can't tell their incident waves apart.
  const auto mode = fundamental(h, 20);
  EXPECT_EQ(reason(h.s_matrix(std::vector<ports::Port>{{mode, Direction::Forward}, {mode, Direction::Forward}}).error()),
            "fdfd | the ports' incident amplitudes are singular");
}

}  // namespace
}  // namespace quarnelite::fdfd

namespace quarnelite::fdfd {
namespace {

// A route of two lossless 90-degree bends (up, then right again) between a
// guide entering on the left and one leaving on the right, between walls
// along y: nothing can leave but through the ports' columns, so with every
// propagating mode of each port column counted as a port, S is unitary:
// each column carries unit power. S is also symmetric (reciprocity).
TEST(SMatrix, BendsBetweenWallsAreUnitaryAndReciprocal) {
  const double dx = 0.05, radius = 1.0, width = 0.4, core = 3.45 * 3.45, cladding = 1.44 * 1.44;
  const double xa = 1.5, y1 = 1.2, y2 = y1 + 2 * radius;
  const Grid2d grid{100, 88, dx, dx, 0.0, 0.0};
  const Boundaries2d boundaries{{AxisBoundary::Pml{12, 12}}, {AxisBoundary::Pml{0, 0}}, 1e-8, 3};
  const Permittivity2d eps = [=](double x, double y) {
    const double h = width / 2;
    const bool inside = (x <= xa && std::abs(y - y1) < h) || (x >= xa + 2 * radius && std::abs(y - y2) < h) ||
                        (x >= xa && y <= y1 + radius && std::abs(std::hypot(x - xa, y - y1 - radius) - radius) < h) ||
                        (x <= xa + 2 * radius && y >= y1 + radius &&
                         std::abs(std::hypot(x - xa - 2 * radius, y - y1 - radius) - radius) < h);
    return inside ? core : cladding;
  };
  for (bool h : {false, true}) {
    auto s = Solver2d::new_on(grid, h, eps, boundaries, backend::Choice::own(), 1.55);
    ASSERT_TRUE(s);
    std::vector<ports::Port> ports;
    for (auto [column, direction] : {std::pair{std::size_t{15}, Direction::Forward}, std::pair{std::size_t{84}, Direction::Backward}}) {
      const auto modes = s->port_modes_within(column, 0, grid.ny, 30);
      ASSERT_TRUE(modes);
      std::size_t propagating = 0;
      for (const auto& mode : *modes)
        if (std::abs(mode.beta.imag()) < 1e-6 * mode.beta.real()) {
          ports.push_back({mode, direction});
          ++propagating;
        }
      ASSERT_GE(propagating, 3u);
      ASSERT_LT(propagating, modes->size());  // the list went past the last propagating mode
    }
    const auto sm = s->s_matrix(ports);
    ASSERT_TRUE(sm);
    const auto& S = *sm;
    for (std::size_t j = 0; j < ports.size(); ++j) {
      double power = 0;
      for (std::size_t i = 0; i < ports.size(); ++i) {
        power += std::norm(S[i][j]);
        EXPECT_LT(std::abs(S[i][j] - S[j][i]), 1e-6) << h << " " << i << " " << j;
      }
      EXPECT_NEAR(power, 1.0, 1e-3) << h << " column " << j;
    }
  }
}

}  // namespace
}  // namespace quarnelite::fdfd
