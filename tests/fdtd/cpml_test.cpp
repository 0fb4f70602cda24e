#include <gtest/gtest.h>

#include <cmath>

#include "fdtd/simulation.hpp"
#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using namespace testing;

TEST(Cpml, SlabsInOrderWithGradedCoefficients) {
  const Grid3d g{30, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  const Cpml parameters{1e-8, std::nullopt, 3.0, 2.0, 0.0};
  const Simulation s = make(g, uniform(1), {cpml(10, 0), periodic(), wall()}, 0.9, parameters);
  ASSERT_EQ(s.slabs.size(), 4u);
  const std::pair<Field, int> expected[4] = {{Field::E, 1}, {Field::E, 2}, {Field::H, 1}, {Field::H, 2}};
  for (int i = 0; i < 4; ++i) {
    const auto& slab = s.slabs[i];
    EXPECT_EQ(slab.field, expected[i].first);
    EXPECT_EQ(slab.component, expected[i].second);
    EXPECT_EQ(slab.axis, 0);
    EXPECT_EQ(slab.start, 0u);
    EXPECT_EQ(slab.count, 10u);
    EXPECT_EQ(slab.psi.size(), 10u * 4 * 3);
  }
  // (curl F)_y = dF_x/dz - dF_z/dx and (curl F)_z = dF_y/dx - dF_x/dy.
  EXPECT_EQ(s.slabs[0].sign(), -1.0);
  EXPECT_EQ(s.slabs[0].source_component(), 2);
  EXPECT_EQ(s.slabs[1].sign(), 1.0);
  EXPECT_EQ(s.slabs[1].source_component(), 1);
  const double sigma_max = -std::log(1e-8) * 4 / (2 * 0.1 * 10);
  const auto b_at = [&](double x) {
    const double kappa = 1 + (2 - 1) * std::pow(x, 3), sigma = sigma_max * std::pow(x, 3);
    return std::exp(-(sigma / kappa) * s.dt);
  };
  // With alpha = 0 the input coefficient sigma (b - 1) / (kappa (sigma + kappa alpha)) is (b - 1)/kappa.
  const auto a_at = [&](double x) { return (b_at(x) - 1) / (1 + std::pow(x, 3)); };
  // E node 0 is the deepest (x = 1); the first half node has x = 0.95.
  EXPECT_DOUBLE_EQ(s.slabs[0].b[0], b_at(1.0));
  EXPECT_DOUBLE_EQ(s.slabs[0].a[0], a_at(1.0));
  EXPECT_DOUBLE_EQ(s.slabs[2].b[0], b_at(0.95));
  EXPECT_DOUBLE_EQ(s.slabs[2].a[0], a_at(0.95));
  EXPECT_DOUBLE_EQ(s.inv_kappa[0][0], 0.5);
  EXPECT_DOUBLE_EQ(s.inv_kappa_half[0][0], 1 / (1 + std::pow(0.95, 3)));
  EXPECT_EQ(s.inv_kappa[0][10], 1.0);  // the node at p = low is outside
  EXPECT_EQ(s.inv_kappa[1], std::vector<double>(4, 1.0));
  EXPECT_EQ(s.e_stencil.factors[0][0], 0.5 / 0.1);
}

TEST(Cpml, BothLayersAndTheirOwnConductivity) {
  const Grid3d g{3, 3, 40, 0.1, 0.1, 0.05, 0, 0, 0};
  const Simulation s = make(g, uniform(1), {periodic(), periodic(), cpml(8, 4)});
  ASSERT_EQ(s.slabs.size(), 8u);
  const std::uint8_t components[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.slabs[i].component, components[i]);
    EXPECT_EQ(s.slabs[i].field, (i % 4) < 2 ? Field::E : Field::H);
    EXPECT_EQ(s.slabs[i].start, i < 4 ? 0u : 36u);
    EXPECT_EQ(s.slabs[i].psi.size(), 9u * (i < 4 ? 8 : 4));
  }
  // The inner edge of the high layer (p = n - high): sigma 0, so a = 0 and psi stays 0 there.
  EXPECT_EQ(s.slabs[4].a[0], 0.0);
  EXPECT_EQ(s.slabs[4].b[0], 1.0);
  // Each end gets its own sigma_max: the outermost H nodes (x = 1 - 0.5/L) differ.
  const double smax_low = -std::log(1e-8) * 4 / (2 * 0.05 * 8), smax_high = -std::log(1e-8) * 4 / (2 * 0.05 * 4);
  EXPECT_DOUBLE_EQ(s.slabs[2].b[0], std::exp(-smax_low * std::pow(7.5 / 8, 3) * s.dt));
  EXPECT_DOUBLE_EQ(s.slabs[7].b[3], std::exp(-smax_high * std::pow(3.5 / 4, 3) * s.dt));
}

TEST(Cpml, NoLayersNoSlabs) {
  const Simulation s = make({5, 5, 5, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {wall(), wall(), wall()});
  EXPECT_TRUE(s.slabs.empty());
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(s.inv_kappa[a], std::vector<double>(5, 1.0));
    EXPECT_EQ(s.inv_kappa_half[a], std::vector<double>(5, 1.0));
  }
}

TEST(Cpml, ZeroSigmaLeavesPsiAtZero) {
  const Grid3d g{12, 12, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  Cpml parameters = job_cpml();
  parameters.sigma = 0.0;
  parameters.alpha = 0.1;
  Simulation s = make(g, uniform(1), {cpml(3, 3), cpml(3, 3), periodic()}, 0.9, parameters);
  scramble(s.e, 5);
  for (int i = 0; i < 5; ++i) s.step();
  for (const auto& slab : s.slabs) {
    EXPECT_EQ(slab.a, std::vector<double>(slab.count, 0.0));
    EXPECT_EQ(slab.psi, std::vector<double>(slab.psi.size(), 0.0));
  }
}

// A 2-D pulse leaving through the job's CPML (20 cells, R = 1e-8, order 3),
// in each coordinate plane (the third axis one periodic cell) and in both
// polarisations (E normal to the plane, or E in it), so that every slab kind
// of every axis absorbs: probes 4 cells from the layers see at most -40 dB of
// reflection against a box so large that its own echoes come after the window.
struct Plane {
  const char* name;
  std::size_t u, v;   // the axes of the plane
  std::size_t drive;  // the source's E component
  Field probe_field;  // the component the probes read: the one normal to the plane
};

class Reflection : public ::testing::TestWithParam<Plane> {};

TEST_P(Reflection, BelowMinus40dB) {
  const Plane& plane = GetParam();
  const std::size_t flat = 3 - plane.u - plane.v;
  const double dx = 0.05;
  const auto run = [&](std::size_t interior, std::size_t layers) {
    const std::size_t n = interior + 2 * layers;
    std::size_t counts[3];
    std::array<Boundary, 3> axes;
    counts[plane.u] = counts[plane.v] = n;
    counts[flat] = 1;
    axes[plane.u] = axes[plane.v] = cpml(layers, layers);
    axes[flat] = periodic();
    const fdfd::three::Grid3d g{counts[0], counts[1], counts[2], dx, dx, dx, 0, 0, 0};
    Simulation s = make(g, uniform(1), axes, 0.95);
    const auto cell = [&](std::size_t a, std::size_t b) {
      std::size_t index[3];
      index[plane.u] = a;
      index[plane.v] = b;
      index[flat] = 0;
      return std::array<std::size_t, 3>{index[0], index[1], index[2]};
    };
    const std::size_t centre = n / 2;
    s.sources.push_back(
        {Waveform::Gaussian{*units::Frequency::natural(1.0), 0.8, 3.0}, cell(centre, centre), Field::E,
         static_cast<std::uint8_t>(plane.drive)});
    const std::size_t offsets[2][2] = {{11, 5}, {11, 11}};
    std::vector<std::vector<double>> series(2);
    const int steps = static_cast<int>(9.0 / s.dt);
    for (int t = 0; t < steps; ++t) {
      s.step();
      for (int p = 0; p < 2; ++p) {
        const auto c = cell(centre + offsets[p][0], centre + offsets[p][1]);
        const auto& field = plane.probe_field == Field::E ? s.e : s.h;
        series[p].push_back(field[flat][c[0] + g.nx * (c[1] + g.ny * c[2])]);
      }
    }
    return series;
  };
  // The large box's layers are 5 um from the source: its echoes return after 10 um of light travel.
  const auto large = run(200, 20);
  const auto reflection_db = [&](const std::vector<std::vector<double>>& series, int p) {
    double peak = 0, error = 0;
    for (std::size_t t = 0; t < series[p].size(); ++t) {
      peak = std::max(peak, std::abs(large[p][t]));
      error = std::max(error, std::abs(series[p][t] - large[p][t]));
    }
    return 20 * std::log10(error / peak);
  };
  const auto small = run(30, 20);
  // The same box closed by bare walls: the echo falls inside the window.
  const auto bare = run(70, 0);
  for (int p = 0; p < 2; ++p) {
    EXPECT_LT(reflection_db(small, p), -40) << "probe " << p;  // about -110 dB here
    EXPECT_GT(reflection_db(bare, p), -10) << "probe " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Planes, Reflection,
                         ::testing::Values(Plane{"xy_normal", 0, 1, 2, Field::E}, Plane{"xy_inplane", 0, 1, 0, Field::H},
                                           Plane{"yz_normal", 1, 2, 0, Field::E}, Plane{"yz_inplane", 1, 2, 1, Field::H},
                                           Plane{"zx_normal", 2, 0, 1, Field::E}, Plane{"zx_inplane", 2, 0, 2, Field::H}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnelite::fdtd
