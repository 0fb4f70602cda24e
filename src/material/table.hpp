#pragma once
// Tabulated optical constants: n (and optionally k) sampled against vacuum
// wavelength and interpolated by natural cubic splines.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "material/spline.hpp"

namespace quarnelite::material {

// The checks of one sampled quantity, in this order; the first failure is an
// InvalidValue with what "table" and one of these reasons:
//   "needs at least 2 points, got {count}"
//   "wavelengths must be positive and finite"   (all wavelengths looked at)
//   "wavelengths must be strictly increasing"
//   "{name} has {values} values for {wavelengths} wavelengths"
//   "{name} values must be finite"               (zero and negatives allowed)
Status check_samples(std::span<const double> wavelengths_um, std::string_view name, std::span<const double> values);

// The real index n and, when given, the extinction coefficient k against
// wavelength, each as its own natural spline over its own copy of the
// wavelengths.
class Table {
 public:
  // Checks the wavelengths with `n` under the name "n", then with `k` (when
  // given) under the name "k", and builds the splines. Consumes its inputs in
  // every case.
  static Result<Table> make(std::vector<double> wavelengths_um, std::vector<double> n,
                            std::optional<std::vector<double>> k);

  const Spline& n() const noexcept { return n_; }
  const std::optional<Spline>& k() const noexcept { return k_; }

  bool operator==(const Table&) const = default;

 private:
  Table(Spline n, std::optional<Spline> k) : n_(std::move(n)), k_(std::move(k)) {}
  Spline n_;
  std::optional<Spline> k_;
};

}  // namespace quarnelite::material
