/*
 * Turns a checked spectrum into a component that interpolates between its samples. `make` reorders
 * the samples by increasing frequency 1/wavelength, needs at least two distinct ones, and stores
 * ports, band and source. `s_matrix` refuses a wavelength outside the band by more than a small
 * tolerance, binary-searches the pair of samples around it and blends them entry by entry,
 * linearly in frequency. `provenance` and `debug` report the stored state.
 */
#include "compact/measured.hpp"

#include <algorithm>
#include <compare>
#include <numeric>

#include <fmt/format.h>

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"

namespace quarnelite::compact::model {

Result<Measured> Measured::make(const circuit::Spectrum& spectrum, std::string source) {
  // A spectrum built field by field may break its own invariants; interpolation
  // must never read past a matrix.
  QUARNELITE_RETURN_IF_ERROR(spectrum.check());
  const auto& w = spectrum.wavelengths;
  const std::vector<std::size_t> order = spectrum.longest_first();  // increasing frequency
  Measured m;
  // The longest wavelength comes first, so its inverse, the frequency, increases.
  for (std::size_t k : order) m.frequencies_.push_back(1.0 / w[k].value());
  // Fewer than two samples, or two equal frequencies, fail the strict increase.
  bool increasing = m.frequencies_.size() >= 2;
  for (std::size_t k = 1; k < m.frequencies_.size() && increasing; ++k)
    increasing = m.frequencies_[k] > m.frequencies_[k - 1];
  if (!increasing) return error::invalid("measured spectrum", "needs at least two wavelengths, all different");
  m.ports_ = circuit::ports(spectrum.ports);
  for (std::size_t k : order) m.matrices_.push_back(spectrum.matrices[k]);
  // The band comes from the unordered list: its shortest and longest wavelengths.
  const auto [lo, hi] = std::minmax_element(w.begin(), w.end());
  m.band_ = {lo->value(), hi->value()};
  m.source_ = std::move(source);
  return m;
}

Result<circuit::SMatrix> Measured::s_matrix(std::span<const double>, units::Wavelength wavelength) const {
  const double x = wavelength.value();
  const auto [lo, hi] = band_;
  // The tolerance scales with the longest wavelength: for 1.6 um it is 1.6e-12 um.
  const double tolerance = 1e-12 * hi;
  if (x < lo - tolerance || x > hi + tolerance)
    return error::invalid("measured spectrum", fmt::format("covers {} to {} um, not {} um", format::shortest(lo),
                                                           format::shortest(hi), format::shortest(x)));
  const std::size_t m = frequencies_.size();
  // Clamping puts a wavelength just outside the band, within tolerance, onto the end sample.
  const double f = std::clamp(1.0 / x, frequencies_.front(), frequencies_.back());
  const auto g = static_cast<std::size_t>(std::upper_bound(frequencies_.begin(), frequencies_.end(), f) -
                                          frequencies_.begin());
  // With frequencies {0.6, 0.7, 0.8} and f = 0.65, g = 1 and u = 1; at f = 0.8 upper_bound gives
  // 3, clamped to 2, so t = 1 picks the last sample.
  const std::size_t u = std::clamp<std::size_t>(g, 1, m - 1);
  // Strictly increasing frequencies keep the denominator above zero.
  const double t = (f - frequencies_[u - 1]) / (frequencies_[u] - frequencies_[u - 1]);
  const circuit::SMatrix& a = matrices_[u - 1];
  const circuit::SMatrix& b = matrices_[u];
  const std::size_t n = ports_.size();
  circuit::SMatrix out = circuit::SMatrix::zeros(n);
  const auto av = a.values();
  const auto bv = b.values();
  auto ov = out.values();
  // Real and imaginary parts are blended separately with the same weight t.
  for (std::size_t k = 0; k < n * n; ++k)
    ov[k] = {t * bv[k].real() + (1.0 - t) * av[k].real(), t * bv[k].imag() + (1.0 - t) * av[k].imag()};
  return out;
}

circuit::Provenance Measured::provenance() const {
  return circuit::Provenance{circuit::Fidelity::Measured,
                             fmt::format("{} ({} wavelengths, linear in frequency between them)", source_,
                                         frequencies_.size()),
                             std::nullopt, band_};
}

std::string Measured::debug() const {
  std::string out = "Measured { kind: " + format::quoted(kind_) + ", ports: [";
  for (std::size_t i = 0; i < ports_.size(); ++i) out += (i ? ", " : "") + ports_[i].debug();
  out += "], frequencies: [";
  for (std::size_t i = 0; i < frequencies_.size(); ++i) out += (i ? ", " : "") + format::debug(frequencies_[i]);
  out += "], matrices: [";
  for (std::size_t i = 0; i < matrices_.size(); ++i) out += (i ? ", " : "") + matrices_[i].debug();
  out += fmt::format("], band: ({}, {}), source: {} }}", format::debug(band_.first), format::debug(band_.second),
                     format::quoted(source_));
  return out;
}

}  // namespace quarnelite::compact::model
