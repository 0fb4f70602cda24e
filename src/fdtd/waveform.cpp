/*
 * Evaluates a source's time function, as a real value (at) or an analytic complex value
 * (complex_at), and formats it for debugging. Each function dispatches on the variant in the same
 * order: Gaussian, then differentiated Gaussian, then std::get of the continuous wave, the only
 * alternative left. complex_at is built so that its real part equals at(t) for every kind.
 */
#include "fdtd/waveform.hpp"

#include <cmath>

#include <fmt/format.h>

#include "format/number.hpp"

namespace quarnelite::fdtd {
namespace {

// sqrt(2e): x e^{-x^2} peaks at magnitude 1/sqrt(2e) at x = ±1/sqrt(2), so this factor makes the
// differentiated Gaussian reach 1 at x = -1/sqrt(2).
constexpr double sqrt_2e = 2.331643981597124;

// e^{i phi}, exactly (1, 0) at phi = 0 so that a carrier starts on the real axis.
std::complex<double> unit(double phi) {
  if (phi == 0) return {1.0, 0.0};
  return {std::cos(phi), std::sin(phi)};
}

// The smoothstep switch-on of a continuous wave.
double switch_on(double t, double ramp) {
  // Negated comparison, so a NaN ramp, like zero or a negative one, means no ramp.
  if (!(ramp > 0)) return 1;
  double u = t / ramp;
  // Before t = 0 the switch is 0, after the ramp 1; at t = ramp/2, u = 0.5 gives 0.25 * 2 = 0.5.
  u = u < 0 ? 0 : (u > 1 ? 1 : u);
  return u * u * (3 - 2 * u);
}

}  // namespace

double Waveform::at(double t) const {
  if (const auto* g = std::get_if<Gaussian>(&kind_)) {
    const double x = (t - g->delay) / g->width;
    return std::exp(-x * x) * std::sin(two_pi * g->frequency.value() * (t - g->delay));
  }
  if (const auto* d = std::get_if<DifferentiatedGaussian>(&kind_)) {
    const double x = (t - d->delay) / d->width;
    return -sqrt_2e * x * std::exp(-x * x);
  }
  const auto& c = std::get<Continuous>(kind_);
  const double phi = -two_pi * c.frequency.value() * t;
  // Re(a e^{i phi}) written out as a_r cos(phi) - a_i sin(phi).
  return switch_on(t, c.ramp) * (c.amplitude.real() * std::cos(phi) - c.amplitude.imag() * std::sin(phi));
}

std::complex<double> Waveform::complex_at(double t) const {
  if (const auto* g = std::get_if<Gaussian>(&kind_)) {
    const double x = (t - g->delay) / g->width;
    const double envelope = std::exp(-x * x);
    const std::complex<double> w = unit(-two_pi * g->frequency.value() * (t - g->delay));
    // i g e^{i phi}
    return {-envelope * w.imag(), envelope * w.real()};
  }
  // A real pulse with no carrier: the imaginary part is zero.
  if (std::holds_alternative<DifferentiatedGaussian>(kind_)) return {at(t), 0.0};
  const auto& c = std::get<Continuous>(kind_);
  const double s = switch_on(t, c.ramp);
  const std::complex<double> w = unit(-two_pi * c.frequency.value() * t);
  const std::complex<double> a = c.amplitude * w;
  // The smoothstep scales both parts, so the real part matches at(t).
  return {s * a.real(), s * a.imag()};
}

std::string Waveform::debug() const {
  using format::debug;
  if (const auto* g = std::get_if<Gaussian>(&kind_))
    return fmt::format("Gaussian {{ frequency: {}, width: {}, delay: {} }}", g->frequency.debug(), debug(g->width),
                       debug(g->delay));
  if (const auto* d = std::get_if<DifferentiatedGaussian>(&kind_))
    return fmt::format("DifferentiatedGaussian {{ width: {}, delay: {} }}", debug(d->width), debug(d->delay));
  const auto& c = std::get<Continuous>(kind_);
  return fmt::format("Continuous {{ frequency: {}, amplitude: {}, ramp: {} }}", c.frequency.debug(),
                     debug(c.amplitude), debug(c.ramp));
}

}  // namespace quarnelite::fdtd
