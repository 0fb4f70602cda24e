#pragma once
// The time function of a source. Time convention e^{-i 2 pi f t}; times in um
// of light travel, frequencies in c/um.
#include <complex>
#include <string>
#include <variant>

#include "numeric/constants.hpp"
#include "units/units.hpp"

namespace quarnelite::fdtd {

// 2 pi as every phase of the engine writes it.
using numeric::two_pi;

class Waveform {
 public:
  // A carrier under a Gaussian envelope centred at `delay`, of 1/e half-width
  // `width`: e^{-x^2} sin(2 pi f (t - delay)), x = (t - delay)/width.
  struct Gaussian {
    units::Frequency frequency;
    double width;
    double delay;
  };
  // The derivative of a Gaussian scaled to a peak of 1: -sqrt(2e) x e^{-x^2}.
  struct DifferentiatedGaussian {
    double width;
    double delay;
  };
  // s(t) Re(a e^{-i 2 pi f t}), switched on by the smoothstep s = u^2 (3 - 2u),
  // u = t/ramp clamped to [0, 1]; s = 1 throughout when ramp <= 0 or NaN.
  struct Continuous {
    units::Frequency frequency;
    std::complex<double> amplitude;
    double ramp;
  };
  using Variant = std::variant<Gaussian, DifferentiatedGaussian, Continuous>;

  Waveform(Gaussian g) : kind_(g) {}                  // NOLINT: implicit by design
  Waveform(DifferentiatedGaussian d) : kind_(d) {}    // NOLINT
  Waveform(Continuous c) : kind_(c) {}                // NOLINT

  const Variant& kind() const { return kind_; }

  // The real value at time t.
  double at(double t) const;
  // The analytic value, whose real part is at(t): i g e^{i phi} with
  // phi = -2 pi f (t - delay) for the Gaussian, (at(t), 0) for the
  // differentiated Gaussian, s a e^{-i 2 pi f t} for the continuous wave.
  // Pure; callable from any thread.
  std::complex<double> complex_at(double t) const;

  // "Gaussian { frequency: Frequency(0.5), width: 2.0, delay: 6.0 }".
  std::string debug() const;

 private:
  Variant kind_;
};

}  // namespace quarnelite::fdtd
