#pragma once
// A component's response over wavelength: port names and one S-matrix per
// wavelength.
#include <string>
#include <vector>

#include "circuit/component.hpp"

namespace quarnelite::circuit {

struct Spectrum {
  std::vector<std::string> ports;            // in the component's port order
  std::vector<units::Wavelength> wavelengths;  // the caller's order, unchecked
  std::vector<SMatrix> matrices;             // one per wavelength, each ports x ports

  // Takes the three lists over. Refuses ("invalid spectrum: ...") a count of
  // matrices other than the count of wavelengths, and the first matrix whose
  // size differs from the number of port names.
  static Result<Spectrum> make(std::vector<std::string> ports, std::vector<units::Wavelength> wavelengths,
                               std::vector<SMatrix> matrices);
  // The checks of `make`, for a spectrum built field by field.
  Status check() const;
  // The sample indices by wavelength, longest first (increasing frequency);
  // equal wavelengths keep their order.
  std::vector<std::size_t> longest_first() const;

  // Evaluates component.s_matrix(values, w) for every wavelength in parallel
  // on the pool; every wavelength is evaluated, and the error of the first
  // failing one in list order is returned. Results never depend on the
  // number of threads.
  static Result<Spectrum> of(const Component& component, std::span<const units::Wavelength> wavelengths,
                             std::span<const double> values);
  // `of` into one flat array that holds n x n values (n ports) per
  // wavelength: matrix k row-major at k * n * n, with no matrix kept per
  // wavelength. The same errors in the same order: the first failing
  // wavelength's, else the first matrix of the wrong size. `out` must hold
  // exactly the values (panics otherwise).
  static Status of_flat(const Component& component, std::span<const units::Wavelength> wavelengths,
                        std::span<const double> values, std::span<SMatrix::Value> out);
};

}  // namespace quarnelite::circuit
