/*
 * Checks the three Waveform variants through `at`, `complex_at` and `debug`. A Gaussian is a sine
 * carrier under an exp envelope, and its complex value is i·envelope·e^{-iφ}, whose real part `at`
 * returns. A DifferentiatedGaussian is real and scaled to peak at ±1. A Continuous wave multiplies
 * its complex amplitude by a switch that climbs from 0 to 1 over the ramp time.
 */
#include "fdtd/waveform.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnelite::fdtd {
namespace {

// Unwraps Frequency::natural with `*`, so the tests do no check of their own.
units::Frequency frequency(double f) { return *units::Frequency::natural(f); }

TEST(Waveform, GaussianIsACarrierUnderAnEnvelope) {
  // At t = delay = 6 the phase is 0, so the sine carrier gives exactly 0 and the complex value is
  // exactly i.
  const Waveform w = Waveform::Gaussian{frequency(0.5), 2.0, 6.0};
  EXPECT_EQ(w.at(6.0), 0.0);
  EXPECT_EQ(w.complex_at(6.0), std::complex<double>(0, 1));
  for (double t : {0.0, 3.3, 5.5, 7.1, 12.0}) {
    // Worked case at t = 7.1: x = 0.55, envelope = e^{-0.3025} ≈ 0.739 and phase = 2π·0.5·1.1 =
    // 1.1π.
    const double x = (t - 6) / 2;
    const double envelope = std::exp(-x * x), phase = 2 * M_PI * 0.5 * (t - 6);
    EXPECT_NEAR(w.at(t), envelope * std::sin(phase), 1e-15);
    EXPECT_EQ(w.complex_at(t).real(), w.at(t));
    EXPECT_NEAR(std::abs(w.complex_at(t)), envelope, 1e-15);
    // i g e^{-i 2 pi f (t - delay)}
    EXPECT_NEAR(std::abs(w.complex_at(t) - std::complex<double>(0, envelope) * std::exp(std::complex<double>(0, -phase))),
                0, 1e-15);
  }
}

TEST(Waveform, DifferentiatedGaussianPeaksAtOne) {
  const Waveform w = Waveform::DifferentiatedGaussian{1.0, 0.0};
  // At t = ±1/√2, -√(2e)·t·e^{-t²} = ∓√e·e^{-1/2} = ∓1, the peaks.
  EXPECT_NEAR(w.at(-0.7071067811865476), 1.0, 1e-15);
  EXPECT_NEAR(w.at(0.7071067811865476), -1.0, 1e-15);
  EXPECT_EQ(w.at(0.0), 0.0);
  for (double t : {-2.0, -0.3, 0.4, 1.5}) {
    EXPECT_EQ(w.complex_at(t), std::complex<double>(w.at(t), 0));
    EXPECT_NEAR(w.at(t), -std::sqrt(2 * M_E) * t * std::exp(-t * t), 1e-15);
  }
}

TEST(Waveform, ContinuousWaveRampsOnSmoothly) {
  const Waveform full = Waveform::Continuous{frequency(0.25), {0, 1}, 0.0};
  // phi = -pi/2 at t = 1: Re(i e^{-i pi/2}) = 1.
  EXPECT_NEAR(full.at(1.0), 1.0, 1e-15);
  EXPECT_NEAR(std::abs(full.complex_at(1.0) - std::complex<double>(1, 0)), 0, 1e-15);
  EXPECT_EQ(full.complex_at(0.0), std::complex<double>(0, 1));  // e^{i 0} taken as exactly 1
  EXPECT_NEAR(full.at(-1.0), -1.0, 1e-15);                     // no ramp: full amplitude before 0 too
  // A negative ramp acts as no ramp here: same value as ramp 0.
  const Waveform negative_ramp = Waveform::Continuous{frequency(0.25), {0, 1}, -3.0};
  EXPECT_EQ(negative_ramp.at(1.0), full.at(1.0));

  const double r = 4.0;
  const Waveform ramped = Waveform::Continuous{frequency(0.25), {2, 0}, r};
  // At t = 0 the carrier is 2; the switch is 0 before and at 0, 1/2 halfway, 1 after the ramp.
  EXPECT_EQ(ramped.at(0.0), 0.0);
  EXPECT_EQ(ramped.at(-2.0), 0.0);
  EXPECT_EQ(ramped.complex_at(-2.0), std::complex<double>(0, 0));
  // At r/2 = 2 the switch is 1/2 and the carrier is 2cos(π) = -2, so -1 is expected.
  EXPECT_NEAR(ramped.at(r / 2), 0.5 * 2 * std::cos(2 * M_PI * 0.25 * 2), 1e-15);
  for (double t : {4.0, 5.0, 9.3}) {
    // From t = r = 4 on the switch is 1, leaving the bare carrier 2cos(πt/2).
    EXPECT_NEAR(ramped.at(t), 2 * std::cos(2 * M_PI * 0.25 * t), 1e-14);
    EXPECT_EQ(ramped.complex_at(t).real(), ramped.at(t));
  }
}

TEST(Waveform, DebugNamesVariantAndFields) {
  EXPECT_EQ(Waveform(Waveform::Gaussian{frequency(0.5), 2.0, 6.0}).debug(),
            "Gaussian { frequency: Frequency(0.5), width: 2.0, delay: 6.0 }");
  EXPECT_EQ(Waveform(Waveform::DifferentiatedGaussian{1.5, 0.0}).debug(),
            "DifferentiatedGaussian { width: 1.5, delay: 0.0 }");
  EXPECT_EQ(Waveform(Waveform::Continuous{frequency(0.25), {1, -0.5}, 3.0}).debug(),
            "Continuous { frequency: Frequency(0.25), amplitude: Complex { re: 1.0, im: -0.5 }, ramp: 3.0 }");
}

}  // namespace
}  // namespace quarnelite::fdtd
