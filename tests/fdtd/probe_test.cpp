/*
 * Checks probes on a Simulation: add_probe hands back an index or refuses a cell outside the grid,
 * each step appends one sample per probe, and probe_complex returns those samples as complex
 * values, taking the imaginary parts from the twin's matching probe when there is a twin. Samples
 * are compared bit for bit with the field values read right after each step, and a probe added
 * mid-run starts from the step it was added at.
 */
#include "fdtd/probe.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fdtd/bloch.hpp"
#include "helpers.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Axis;
using fdfd::three::Grid3d;
using namespace testing;

TEST(Probe, RefusesCellsOutsideTheGrid) {
  Simulation s = make({10, 4, 1, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {wall(), wall(), periodic()});
  EXPECT_EQ(*s.add_probe(Field::E, Axis::Z, {9, 3, 0}), 0u);
  // One past the end on each axis, and size_t(-1), which wraps to the largest index; each must be
  // refused.
  for (const auto& cell : {std::array<std::size_t, 3>{10, 0, 0}, {0, 4, 0}, {0, 0, 1}, {std::size_t(-1), 0, 0}}) {
    auto r = s.add_probe(Field::H, Axis::X, cell);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), fmt::format("invalid fdtd: ({}, {}, {}) is outside the 10 x 4 x 1 grid", cell[0],
                                               cell[1], cell[2]));
  }
  EXPECT_EQ(s.probes.size(), 1u);
  // Index 1 was never handed out, since refused cells add no probe, so asking for it panics.
  EXPECT_THROW(s.probe_complex(1), Panic);
}

// An E current pulse at t = dt/2 and an H one at t = 0: the first E sample is E
// at dt, the first H sample H at dt/2; a probe added later holds fewer samples.
TEST(Probe, SamplesAfterEachStep) {
  const Grid3d g{6, 5, 4, 0.1, 0.1, 0.1, 0, 0, 0};
  Simulation s = make(g, uniform(1), {wall(), wall(), wall()});
  // Cells are numbered i + nx (j + ny k): (2, 2, 2) gives 2 + 6 * 12 = 74.
  const std::size_t cell = 2 + 6 * (2 + 5 * 2);
  s.push_current({Waveform::Continuous{*units::Frequency::natural(0.3), 1.0, 0.0}, {{2, cell, 1.0}}, Field::E});
  const auto ez = *s.add_probe(Field::E, Axis::Z, {2, 2, 2});
  const auto hx = *s.add_probe(Field::H, Axis::X, {2, 1, 2});
  EXPECT_TRUE(s.probe_complex(ez).empty());
  std::vector<double> ez_truth, hx_truth;
  for (int n = 0; n < 5; ++n) {
    s.step();
    ez_truth.push_back(s.e[2][cell]);
    hx_truth.push_back(s.h[0][2 + 6 * (1 + 5 * 2)]);
  }
  // Added after five steps, this probe holds only the three later samples, and its first equals
  // the sixth sample of ez.
  const auto late = *s.add_probe(Field::E, Axis::Z, {2, 2, 2});
  for (int n = 0; n < 3; ++n) s.step();
  const auto a = s.probe_complex(ez);
  const auto b = s.probe_complex(hx);
  ASSERT_EQ(a.size(), 8u);
  ASSERT_EQ(s.probe_complex(late).size(), 3u);
  for (std::size_t n = 0; n < 5; ++n) {
    EXPECT_EQ(a[n], std::complex<double>(ez_truth[n], 0.0));
    EXPECT_EQ(b[n].real(), hx_truth[n]);
    EXPECT_EQ(b[n].imag(), 0.0);
  }
  EXPECT_EQ(a[5], s.probe_complex(late)[0]);
  EXPECT_NE(hx_truth[1], 0);
  // E starts at zero, so the first sample is only the source term: minus the coefficient times the
  // unit cosine at dt/2.
  EXPECT_EQ(a[0].real(), -(s.e_coefficient[2][cell] * std::cos(2 * 3.141592653589793 * 0.3 * s.dt / 2)));
}

TEST(Probe, MirroredInTheTwin) {
  const Grid3d g{6, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  // The x axis carries a Bloch wavenumber of 1.0, so the simulation has a twin whose probes line
  // up index for index with the main ones.
  Simulation s = make(g, uniform(1), {periodic(1.0), periodic(), periodic()});
  s.push_current({Waveform::Continuous{*units::Frequency::natural(0.3), 1.0, 0.0}, {{2, 3, 1.0}}, Field::E});
  const auto p = *s.add_probe(Field::E, Axis::Z, {3, 0, 0});
  ASSERT_EQ(s.twin->imaginary.probes.size(), 1u);
  for (int n = 0; n < 4; ++n) s.step();
  const auto series = s.probe_complex(p);
  ASSERT_EQ(series.size(), 4u);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(series[n].real(), s.probes[p].samples[n]);
    EXPECT_EQ(series[n].imag(), s.twin->imaginary.probes[p].samples[n]);
  }
  // The twin has its own copy of the current, so even with a real amplitude its first sample is
  // nonzero.
  EXPECT_NE(series[0].imag(), 0);
}

}  // namespace
}  // namespace quarnelite::fdtd
