// Resonances of synthetic ringing signals, the strict filter, and the
// closing outputs of a small live engine recorded into a memory run.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "job/fdtd/maps.hpp"
#include "job/fdtd/resonances.hpp"
#include "job/fdtd/setup.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "plan.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::harmonic::Resonance;

// a e^{-i 2 pi f t - gamma t} at t = n dt.
std::vector<std::complex<double>> ringing(std::size_t n, double dt, double f, double gamma) {
  std::vector<std::complex<double>> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) * dt;
    out[k] = std::exp(std::complex<double>(-gamma * t, -2 * std::numbers::pi * f * t));
  }
  return out;
}

TEST(FdtdResonances, OneRingingModeInTheSpectrumsBand) {
  const std::vector<double> spectrum{1 / 1.6, 1 / 1.5};
  const auto probe = ringing(30000, 0.05, 0.65, 0.01);
  const auto found = find_resonances(probe, 0.05, 10, {spectrum, 0.645, 0.2});
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  const auto& r = (*found)[0];
  EXPECT_NEAR(r.frequency, 0.65, 1e-9);
  EXPECT_NEAR(r.wavelength_um, 1 / 0.65, 1e-8);
  EXPECT_NEAR(r.decay, 0.01, 1e-9);
  EXPECT_NEAR(r.q, std::numbers::pi * 0.65 / 0.01, 1e-4);
  // The amplitude at the first sample after the pulse end, t = 10.
  EXPECT_NEAR(r.amplitude, std::exp(-0.01 * 10), 1e-8);
}

TEST(FdtdResonances, ShortTailsAndBadBands) {
  const std::vector<double> one{1 / 1.55};
  // Band f0 -+ B/2 = [0.55, 0.75]: stride floor(0.25/(0.05 * 0.75)) = 6;
  // 200 samples before the pulse end, then 43 give 8 samples, 42 give 7.
  EXPECT_EQ(find_resonances(ringing(242, 0.05, 0.65, 0.01), 0.05, 10, {one, 0.65, 0.2})->size(), 0u);
  EXPECT_TRUE(find_resonances(ringing(243, 0.05, 0.65, 0.01), 0.05, 10, {one, 0.65, 0.2}));
  EXPECT_EQ(find_resonances({}, 0.05, 10, {one, 0.65, 0.2})->size(), 0u);
  // A pulse end beyond every count starts past the end, not at 0.
  EXPECT_EQ(find_resonances(ringing(500, 0.05, 0.65, 0.01), 0.05, 1e300, {one, 0.65, 0.2})->size(), 0u);
  // f0 - B/2 <= 0 is refused once there is something to invert.
  const auto refused = find_resonances(ringing(1000, 0.05, 0.65, 0.01), 0.05, 0, {one, 0.65, 2});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid frequency: must be positive and finite, got -0.35 c/um");
}

TEST(FdtdResonances, StrictFilter) {
  const std::vector<Resonance> found{
      {{1, 0}, 0.5, 0.01, 0.001},   // the largest sound amplitude
      {{1e-6, 0}, 0.6, 0.01, 0},    // exactly 1e-6 of it: dropped
      {{2e-6, 0}, 0.7, 0.01, 0},    // kept
      {{5, 0}, 0.8, 0.01, 0.01},    // error exactly 0.01: dropped, and not the largest
      {{5, 0}, 0.9, 0, 0},          // decay exactly 0: dropped
      {{0, 3}, 0.4, 0.02, 0},       // |3i| = 3 kept; it makes the largest 3
  };
  const auto kept = sound_resonances(found);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].frequency, 0.5);
  EXPECT_EQ(kept[1].frequency, 0.4);
  EXPECT_EQ(kept[1].amplitude, 3);
}

using testing::plan_of;

TEST(FdtdMaps, FieldMapsThenResonancesThenTheClosingMeasure) {
  const auto plan = plan_of(R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
[[task.source]]
type = "dipole"
position_um = [1.5, 0]
component = "Hz"
)");
  ASSERT_TRUE(plan) << plan.error().message();
  auto simulation = quarnelite::fdtd::Simulation::new_parallel(
      plan->grid, [](double, double, double) { return 2.25; }, {plan->boundaries, plan->cpml}, plan->courant);
  ASSERT_TRUE(simulation);
  const std::vector<double> wavelengths{1.5, 1.55, 1.6};
  std::vector<double> f;
  for (double w : wavelengths) f.push_back(1 / w);
  const auto& g = plan->grid;
  const auto dft = simulation->add_dft({0, 0, 0}, {g.nx - 1, g.ny - 1, g.nz - 1}, f);
  ASSERT_TRUE(dft);
  const auto probe = simulation->add_probe(Field::H, Axis::Z, {40, 40, 0});
  ASSERT_TRUE(probe);
  Monitors monitors;
  monitors.added.push_back(Added{Added::Flux{"skipped", 0, Axis::X}});
  monitors.added.push_back(Added{Added::Field{wavelengths, *dft}});
  monitors.added.push_back(Added{Added::Resonance{"ring", "Hz", {2, 0}, *probe}});

  // Before the first step: all-zero maps and no samples.
  auto run = run::Run::memory();
  ASSERT_TRUE(record_maps_and_resonances(run, *simulation, *plan, monitors, 100, std::nullopt));
  ASSERT_EQ(run.lines().size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(run.lines()[i].starts_with(R"({"type":"field","label":"|E|^2 by FDTD's transform, 2D by the effective index method")")) << run.lines()[i];
  EXPECT_EQ(run.lines()[3], R"({"type":"fdtd_resonances","monitor":"ring","position_um":[2.0,0.0],"component":"Hz","resonances":[]})");
  const auto empty = field_map(*simulation, *plan, *dft, 0, 1.5);
  EXPECT_EQ(empty.intensity.nx, 36u);
  EXPECT_EQ(empty.intensity.ny, 36u);
  for (float v : empty.intensity.values) ASSERT_EQ(v, 0.0f);

  ASSERT_TRUE(simulation->add_dipole(std::get<SourcePlan::Dipole>(plan->sources.at(0).kind)));
  for (int n = 0; n < 300; ++n) simulation->step();
  const auto map = field_map(*simulation, *plan, *dft, 1, 1.55);
  EXPECT_EQ(map.wavelength_um, 1.55);
  EXPECT_EQ(map.z_um, (2 + 2.22) / 2);
  EXPECT_EQ(map.intensity.x0, plan->inner()[0][0]);
  EXPECT_EQ(map.intensity.y1, plan->inner()[1][1]);
  EXPECT_EQ(*std::max_element(map.intensity.values.begin(), map.intensity.values.end()), 1.0f);

  auto closing = run::Run::memory();
  ASSERT_TRUE(record_maps_and_resonances(closing, *simulation, *plan, monitors, 1e9, 3e-9));
  ASSERT_EQ(closing.lines().size(), 5u);
  EXPECT_EQ(closing.lines()[4],
            R"j({"type":"solve_error","point":null,"value":1.55,"measure":"field left at the monitors (|field|^2 over its peak, last check)","error":3e-9})j");
}

}  // namespace
}  // namespace quarnelite::job::fdtd
