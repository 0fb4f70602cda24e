// Spectra of an fdtd job: the pulse's spectrum against its closed form, the
// normaliser's dipole rule, and the events of a small live engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "job/fdtd/frame.hpp"
#include "job/fdtd/setup.hpp"
#include "job/fdtd/spectra.hpp"
#include "run/job.hpp"
#include "plan.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Waveform;

TEST(FdtdSpectra, PulseSpectrumAtTheCarrier) {
  // |S(f0)| of e^{-x^2} sin(2 pi f0 (t - d)) is sqrt(pi) t_w / 2 once the
  // whole pulse is sampled; later steps add nothing.
  const double f0 = 1 / 1.55, tw = 3.0;
  // Carrier f0, width tw and delay 6 tw, so the pulse is centred 6 tw in and has died off after 12
  // tw.
  const Waveform pulse{Waveform::Gaussian{*units::Frequency::natural(f0), tw, 6 * tw}};
  const double dt = 0.02;
  const double want = std::sqrt(std::numbers::pi) * tw / 2;
  const std::vector<double> f{f0};
  // 100000 steps run far beyond the pulse, giving the full sum.
  const auto whole = source_spectrum(pulse, dt, 100000, f);
  EXPECT_NEAR(std::abs(whole[0]), want, 1e-9 * want);
  // The cap: ceil(12 t_w / dt) + 1 = 1801 samples.
  EXPECT_EQ(source_spectrum(pulse, dt, 1801, f)[0], whole[0]);
  // 900 samples cut the pulse in half, so the sum differs.
  EXPECT_NE(source_spectrum(pulse, dt, 900, f)[0], whole[0]);
  // Zero samples sum to exactly zero.
  EXPECT_EQ(source_spectrum(pulse, dt, 0, f)[0], std::complex<double>(0, 0));
}

TEST(FdtdSpectra, NormalisersAndQuantities) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> incident{2, nan, 0};
  const std::vector<std::complex<double>> spectrum{{3, 4}, {3, 4}, {1, 0}, {1, 0}};
  // A finite incident power is used as it is (2). NaN falls back to |S|² = 3² + 4² = 25 at that
  // index. 0 stays 0. The output has one value per incident entry, so the fourth spectrum value is
  // not used.
  EXPECT_EQ(normalisers(incident, spectrum), (std::vector<double>{2, 25, 0}));
  // The flag picks the normaliser: incident power when false, the source spectrum when true.
  EXPECT_EQ(quantity("flux", false), "flux / incident power");
  EXPECT_EQ(quantity("power in the guide's mode", true),
            "power in the guide's mode per unit source spectrum, |field|^2 um^2");
}

using testing::plan_of;

// The spectrum [1.6, 1.5, 3] gives three wavelengths in the order written: 1.6, 1.55, 1.5.
const std::string dipole_job = R"(stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [0, 4]
y_um = [-2, 2]
step_nm = 50
spectrum = [1.6, 1.5, 3]
[[task.source]]
type = "dipole"
position_um = [1.5, 0]
component = "Hz"
[[task.monitor]]
type = "flux"
name = "out"
normal = "x"
at_um = 2.5
)";

TEST(FdtdSpectra, FluxOfADipoleJobPerUnitSourceSpectrum) {
  const auto plan = plan_of(dipole_job);
  ASSERT_TRUE(plan) << plan.error().message();
  // Permittivity 2.25 everywhere, an index of 1.5, in place of the plan's structure.
  auto simulation = quarnelite::fdtd::Simulation::new_parallel(
      plan->grid, [](double, double, double) { return 2.25; }, {plan->boundaries, plan->cpml}, plan->courant);
  ASSERT_TRUE(simulation) << simulation.error().message();
  Monitors monitors;
  std::vector<double> f;
  // A natural frequency is 1 / wavelength in um.
  for (double w : plan->wavelengths_um) {
    monitors.frequencies.push_back(*units::Frequency::natural(1 / w));
    f.push_back(1 / w);
  }
  // The flux plane sits on node 50, i.e. at_um 2.5 / 0.05.
  const auto flux = simulation->add_flux({fdfd::three::Axis::X, 50, {}}, f);
  ASSERT_TRUE(flux) << flux.error().message();
  monitors.added.push_back(Added{Added::Flux{"out", *flux, fdfd::three::Axis::X}});
  // A field monitor gives no spectrum, so only the flux monitor yields an event.
  monitors.added.push_back(Added{Added::Field{{1.55}, 0}});  // no spectrum

  // Before the first step the pulse's spectrum is 0: 0/0 is written as null.
  auto events = spectra(*simulation, *plan, monitors, false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].json(),
            R"({"type":"fdtd_spectrum","monitor":"out","kind":"flux","quantity":"flux per unit source spectrum, |field|^2 um^2",)"
            R"("wavelengths_um":[1.6,1.55,1.5],"series":[{"label":"towards +x","values":[null,null,null]}],"time_um":0.0,"last":false})");

  const auto& dipole = std::get<SourcePlan::Dipole>(plan->sources.at(0).kind);
  ASSERT_TRUE(simulation->add_dipole(dipole));
  for (int n = 0; n < 400; ++n) simulation->step();
  events = spectra(*simulation, *plan, monitors, true);
  ASSERT_EQ(events.size(), 1u);
  const auto& spectrum = std::get<event::FdtdSpectrum>(events[0].value);
  EXPECT_EQ(spectrum.time_um, 400 * simulation->dt);
  EXPECT_TRUE(spectrum.last);
  ASSERT_EQ(spectrum.series.size(), 1u);
  ASSERT_EQ(spectrum.series[0].values.size(), 3u);
  // Each value must be the raw flux over |S|² of the same 400 samples of the plan's own waveform.
  const auto s = source_spectrum(plan->waveform(), simulation->dt, 400, f);
  const auto raw = simulation->flux(*flux);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(spectrum.series[0].values[i], raw[i] / std::norm(s[i]));

  // A frame of the live Hz field: the inner window, the layer's middle.
  const auto frame = std::get<event::FdtdFrame>(job::fdtd::frame(*simulation, *plan, 400, 7.5).value);
  EXPECT_EQ(frame.field, "Hz");
  EXPECT_EQ(frame.step, 400u);
  // z is the middle of the Si layer, 2 to 2.22 um.
  EXPECT_EQ(frame.z_um, (2 + 2.22) / 2);
  EXPECT_EQ(frame.nx, 36u);
  EXPECT_EQ(frame.ny, 36u);
  // The frame starts at the inner window's x start and spans 36 cells of 0.05 um.
  EXPECT_EQ(frame.x_um, (Pair{plan->inner()[0][0], plan->inner()[0][0] + 36 * 0.05}));
  EXPECT_GT(frame.peak, 0);
}

}  // namespace
}  // namespace quarnelite::job::fdtd
