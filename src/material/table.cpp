/*
 * Validates sampled optical constants and builds a Table from them. make runs check_samples for n
 * and then for k, so any error is returned before a spline is built.
 */
#include "material/table.hpp"

#include <cmath>

#include "units/units.hpp"

namespace quarnelite::material {

Status check_samples(std::span<const double> wavelengths_um, std::string_view name, std::span<const double> values) {
  const auto refuse = [](std::string reason) { return error::invalid("table", std::move(reason)); };
  // Wavelength problems are found before value problems, so a bad wavelength list is reported even
  // when the value count is also wrong.
  if (wavelengths_um.size() < 2) return refuse("needs at least 2 points, got " + std::to_string(wavelengths_um.size()));
  for (const double w : wavelengths_um)
    if (!units::positive_finite(w)) return refuse("wavelengths must be positive and finite");
  for (std::size_t i = 1; i < wavelengths_um.size(); ++i)
    if (!(wavelengths_um[i] > wavelengths_um[i - 1])) return refuse("wavelengths must be strictly increasing");
  if (values.size() != wavelengths_um.size())
    return refuse(std::string(name) + " has " + std::to_string(values.size()) + " values for " +
                  std::to_string(wavelengths_um.size()) + " wavelengths");
  for (const double v : values)
    if (!std::isfinite(v)) return refuse(std::string(name) + " values must be finite");
  return {};
}

Result<Table> Table::make(std::vector<double> wavelengths_um, std::vector<double> n,
                          std::optional<std::vector<double>> k) {
  if (auto ok = check_samples(wavelengths_um, "n", n); !ok) return std::unexpected(std::move(ok.error()));
  if (k) {
    if (auto ok = check_samples(wavelengths_um, "k", *k); !ok) return std::unexpected(std::move(ok.error()));
  }
  // The wavelengths are copied for the n spline so the k spline can take the original by move.
  // Without k, the original is dropped at return.
  auto n_spline = Spline::natural(wavelengths_um, std::move(n));
  std::optional<Spline> k_spline;
  if (k) k_spline = Spline::natural(std::move(wavelengths_um), std::move(*k));
  return Table(std::move(n_spline), std::move(k_spline));
}

}  // namespace quarnelite::material
