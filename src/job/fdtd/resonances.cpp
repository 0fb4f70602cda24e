/*
 * Picks the resonances a probe rings with once the pulse has passed. find_resonances drops the
 * samples up to the pulse's end, thins the rest by a stride tied to the band's top frequency, runs
 * harmonic inversion over the band and hands the result to sound_resonances, which keeps the well
 * fitted, decaying and not negligible ones and converts each to its reported values.
 */
#include "job/fdtd/resonances.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "error/try.hpp"
#include "fdtd/harminv.hpp"
#include "numeric/saturate.hpp"
#include "units/units.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::job::fdtd {

std::vector<FoundResonance> sound_resonances(std::span<const quarnelite::fdtd::harmonic::Resonance> found) {
  auto sound = [](const quarnelite::fdtd::harmonic::Resonance& r) { return r.error < 0.01 && r.decay > 0; };
  double largest = 0;
  for (const auto& r : found)
    if (sound(r)) largest = std::max(largest, std::abs(r.amplitude));
  std::vector<FoundResonance> out;
  for (const auto& r : found) {
    const double amplitude = std::abs(r.amplitude);
    // Written as a negated comparison so that a NaN amplitude is dropped too.
    if (!sound(r) || !(amplitude > 1e-6 * largest)) continue;
    // The first value is the wavelength 1/f; the third is pi f/decay, e.g. f = 0.65 and decay
    // 0.001 give about 2042.
    out.push_back({1 / r.frequency, r.frequency, numeric::pi * r.frequency / r.decay, r.decay, amplitude, r.error});
  }
  return out;
}

Result<std::vector<FoundResonance>> find_resonances(std::span<const std::complex<double>> probe, double dt,
                                                    double pulse_end, const ResonanceBand& band) {
  constexpr std::size_t max_samples = 4000;
  // A negative or NaN quotient starts at 0; a huge one past the end.
  const auto start = numeric::saturating_cast<std::uint64_t>(std::ceil(pulse_end / dt));
  // The start is clamped to the probe's size: a pulse ending past the last sample leaves an empty
  // tail, hence no resonance.
  const auto tail = probe.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(start, probe.size())));

  double f_lo = 0, f_hi = 0;
  if (!band.frequencies.empty()) {
    const auto [lo, hi] = std::ranges::minmax(band.frequencies);
    f_lo = lo, f_hi = hi;
  }
  // A spectrum of one frequency, or of equal ones, has no width, so the band falls back to f0 -+
  // B/2.
  if (band.frequencies.empty() || !(f_hi > f_lo)) {
    f_lo = band.carrier - band.bandwidth / 2;
    f_hi = band.carrier + band.bandwidth / 2;
  }
  // Example: dt = 0.05 and f_hi = 0.7 give floor(7.14) = 7, a spacing of 0.35 and about four
  // samples per period of f_hi.
  const std::size_t stride = std::max<std::size_t>(1, numeric::saturating_cast<std::size_t>(std::floor(0.25 / (dt * f_hi))));

  std::vector<std::complex<double>> series;
  // The 4000-sample cap keeps the earliest samples of the tail and cuts its end.
  for (std::size_t i = 0; i < tail.size() && series.size() < max_samples; i += stride) series.push_back(tail[i]);
  if (series.size() < 8) return std::vector<FoundResonance>{};

  QUARNELITE_ASSIGN_OR_RETURN(auto lo, units::Frequency::natural(f_lo));
  QUARNELITE_ASSIGN_OR_RETURN(auto hi, units::Frequency::natural(f_hi));
  // The spacing handed to the inversion is that of the thinned series, stride times dt.
  auto found = quarnelite::fdtd::harmonic::harmonic_inversion(series, static_cast<double>(stride) * dt, lo.value(),
                                                              hi.value());
  if (!found) return std::unexpected(std::move(found.error()));

  return sound_resonances(*found);
}

}  // namespace quarnelite::job::fdtd
