/*
 * Turns a task's wavelengths into the spectrum an fdtd job reports, sizes a Gaussian pulse's band
 * to cover it, checks that band against the time step's Nyquist limit and builds the pulse.
 * Setup::make calls spectrum_of, then bandwidth on its result with f0 = 1/wavelength, then
 * check_nyquist with the time step; Setup::waveform later calls pulse with the stored carrier and
 * band.
 */
#include "job/fdtd/pulse.hpp"

#include <fmt/format.h>

#include <cmath>

#include "format/number.hpp"
#include "panic.hpp"
#include "units/units.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::job::fdtd {

Result<std::vector<double>> spectrum_of(const std::optional<SpectrumSpec>& written, double wavelength_um) {
  if (!written) return std::vector<double>{wavelength_um};
  const auto [from, to, points] = *written;
  if (points == 0 || !units::positive_finite(from) || !units::positive_finite(to)) {
    return task_fail("the spectrum needs positive from_um and to_um and at least 1 point");
  }
  if (points > 1000) return task_fail(fmt::format("the spectrum's points must be at most 1000, got {}", points));
  // One point takes from alone; without this branch the division by points - 1 below would be by
  // zero.
  if (points == 1) return std::vector<double>{from};
  std::vector<double> wavelengths(points);
  const double last = static_cast<double>(points - 1);
  // Example: from 1.5, to 1.6 and 3 points give last = 2 and wavelengths 1.5, 1.55, 1.6.
  for (std::size_t i = 0; i < points; ++i) wavelengths[i] = from + static_cast<double>(i) * (to - from) / last;
  return wavelengths;
}

double bandwidth(std::span<const double> wavelengths_um, double f0) {
  double d = 0;
  for (const double lambda : wavelengths_um) {
    const double term = std::fabs(1 / lambda - f0);
    if (term > d) d = term;  // a NaN term never compares greater
  }
  // Example: wavelengths 1.5 and 1.6 with f0 = 1/1.55 ≈ 0.6452 give terms ≈ 0.0215 and 0.0202, so
  // B = max(0.0430, 0.0323) = 0.0430. The 5% floor keeps an empty spectrum, or one wavelength at
  // the carrier, from giving a zero band, which pulse() would refuse.
  return std::max(2 * d, 0.05 * f0);
}

Status check_nyquist(std::span<const double> wavelengths_um, double f0, double b, double dt) {
  const double nyquist = 0.5 / dt;
  const auto too_near = [&](double f) -> Status {
    // Example: dt = 0.05 gives a Nyquist frequency of 10 c/um, so any frequency of 8 c/um or more
    // fails.
    if (f >= 0.8 * nyquist) {
      return task_fail(fmt::format(
          "the pulse and the spectrum reach {} c/um, too near the time step's Nyquist frequency {} c/um: take a smaller "
          "step_nm or a narrower spectrum",
          format::rounded(f, 4), format::rounded(nyquist, 4)));
    }
    return {};
  };
  for (const double lambda : wavelengths_um) {
    if (auto ok = too_near(1 / lambda); !ok) return ok;
  }
  // The pulse's upper reach is checked only after every spectrum frequency passed, so a spectrum
  // frequency's error is the one reported.
  return too_near(f0 + b);
}

quarnelite::fdtd::Waveform pulse(double f0, double b) {
  const auto frequency = units::Frequency::natural(f0);
  // This panics instead of returning an error: the caller must pass a carrier that
  // Frequency::natural accepts and a positive finite band.
  if (!frequency || !units::positive_finite(b)) {
    panic(fmt::format("an fdtd pulse needs a positive finite carrier and band, got {} and {}", format::shortest(f0),
                      format::shortest(b)));
  }
  // Example: B = 0.043 c/um gives a width of about 1.1774/(3.1416 × 0.043) ≈ 8.72 um and a delay
  // of about 52.3 um.
  const double width = 1.1774100225154747 / (numeric::pi * b);
  return quarnelite::fdtd::Waveform::Gaussian{*frequency, width, 6 * width};
}

}  // namespace quarnelite::job::fdtd
