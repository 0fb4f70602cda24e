/*
 * Converts between the boundary's flat spectrum record and the circuit library's spectrum. One
 * count check is shared by `make` and `to_library`. `of` appends each library matrix's values in
 * turn, and `to_library` cuts the flat list back into n rows of n values per wavelength before
 * handing them to the library's own checks.
 */
#include "facade/spectrum.hpp"

#include <fmt/format.h>

#include "circuit/spectrum.hpp"
#include "error/try.hpp"

namespace quarnelite::facade {

namespace {

// s holds nλ·n·n values, compared by division so the product never overflows.
Status check_count(std::size_t count, std::size_t n, std::size_t values) {
  // A zero wavelength count or port count demands no values at all. Otherwise the values must
  // divide by nλ, the quotient must divide by n, and that second quotient must equal n. For
  // example, nλ = 2 and n = 3 with 18 values gives 9, then 3, which matches; 12 values gives 6,
  // then 2, which fails.
  const bool matches = count == 0 || n == 0 ? values == 0
                                            : values % count == 0 && values / count % n == 0 && values / count / n == n;
  if (matches) return {};
  return error::invalid("spectrum", fmt::format("needs (nλ, n, n) = ({}, {}, {}) values, got {}", count, n, n, values));
}

}  // namespace

Result<Spectrum> Spectrum::make(std::vector<std::string> ports, std::vector<double> wavelength_um,
                                std::vector<std::complex<double>> s) {
  QUARNELITE_RETURN_IF_ERROR(check_count(wavelength_um.size(), ports.size(), s.size()));
  return Spectrum{std::move(ports), std::move(wavelength_um), std::move(s)};
}

Spectrum Spectrum::of(const circuit::Spectrum& spectrum) {
  Spectrum out;
  out.ports = spectrum.ports;
  out.wavelength_um.reserve(spectrum.wavelengths.size());
  for (const units::Wavelength w : spectrum.wavelengths) out.wavelength_um.push_back(w.value());
  std::size_t total = 0;
  // Summing the sizes first lets one reservation hold every matrix's values.
  for (const circuit::SMatrix& m : spectrum.matrices) total += m.values().size();
  out.s.reserve(total);
  for (const circuit::SMatrix& m : spectrum.matrices) out.s.insert(out.s.end(), m.values().begin(), m.values().end());
  return out;
}

Result<circuit::Spectrum> Spectrum::to_library() const {
  QUARNELITE_ASSIGN_OR_RETURN(auto checked, wavelengths(wavelength_um));
  const std::size_t n = ports.size();
  // A record filled field by field may hold the wrong count: refused as
  // `make` refuses it, never read past its end.
  QUARNELITE_RETURN_IF_ERROR(check_count(wavelength_um.size(), n, s.size()));
  std::vector<circuit::SMatrix> matrices;
  matrices.reserve(wavelength_um.size());
  for (std::size_t k = 0; k < wavelength_um.size(); ++k) {
    std::vector<std::vector<std::complex<double>>> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Row i of wavelength k starts at (k·n + i)·n; for example, n = 2, k = 1, i = 1 starts at 6.
      const auto begin = s.begin() + static_cast<std::ptrdiff_t>((k * n + i) * n);
      rows[i].assign(begin, begin + static_cast<std::ptrdiff_t>(n));
    }
    QUARNELITE_ASSIGN_OR_RETURN(auto m, circuit::SMatrix::from_rows(std::move(rows)));
    matrices.push_back(std::move(m));
  }
  return circuit::Spectrum::make(ports, std::move(checked), std::move(matrices));
}

Result<std::vector<units::Wavelength>> wavelengths(std::span<const double> wavelength_um) {
  std::vector<units::Wavelength> out;
  out.reserve(wavelength_um.size());
  for (const double w : wavelength_um) {
    QUARNELITE_ASSIGN_OR_RETURN(const auto checked, units::Wavelength::um(w));
    out.push_back(checked);
  }
  return out;
}

}  // namespace quarnelite::facade
