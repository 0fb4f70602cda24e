#pragma once
// S-matrices at several wavelengths in the flat form of the Python boundary,
// and its conversion to and from the circuit library's spectrum.
#include <complex>
#include <span>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "units/units.hpp"

namespace quarnelite::circuit {
struct Spectrum;
}

namespace quarnelite::facade {

struct Spectrum {
  std::vector<std::string> ports;              // n names
  std::vector<double> wavelength_um;           // nλ values
  std::vector<std::complex<double>> s;         // S(k, i, j) at (k·n + i)·n + j

  // Takes the lists over. Only the count is checked: s must hold nλ·n·n
  // values, else invalid "spectrum": "needs (nλ, n, n) = (nλ, n, n) values,
  // got {}" (the count is checked without overflow).
  static Result<Spectrum> make(std::vector<std::string> ports, std::vector<double> wavelength_um,
                               std::vector<std::complex<double>> s);
  // Port names and wavelengths copied, the matrices concatenated row-major.
  // Never fails.
  static Spectrum of(const circuit::Spectrum& spectrum);
  // The circuit library's spectrum: every wavelength checked first (in order,
  // the first refusal returned), then the count as `make` checks it (for a
  // record filled field by field), then each wavelength's rows made an
  // S-matrix (the first failing wavelength's error), then the spectrum's own
  // checks.
  Result<circuit::Spectrum> to_library() const;
};

// Each value made a wavelength in list order; the first refusal ("invalid
// wavelength: must be positive and finite, got {} um") ends the walk. An
// empty list gives an empty list.
Result<std::vector<units::Wavelength>> wavelengths(std::span<const double> wavelength_um);

}  // namespace quarnelite::facade
