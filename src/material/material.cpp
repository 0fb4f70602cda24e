/*
 * Builds validated Material values and evaluates their permittivity. make checks the range and,
 * for tabulated models, the table's coverage before calling the private constructor. permittivity
 * refuses wavelengths outside the stored range and otherwise passes the call to the model.
 */
#include "material/material.hpp"

#include <cmath>

#include "format/number.hpp"
#include "units/units.hpp"

namespace quarnelite::material {
namespace {

// Both ends are formatted through units::Length, so the error texts read the same as other length
// messages.
std::string range_text(double shortest_um, double longest_um) {
  return units::Length{shortest_um}.message() + " to " + units::Length{longest_um}.message();
}

// The knots a tabulated model must cover the range with, if it has any.
const Spline* coverage_knots(const Model& model) {
  // Only the n spline bounds a Table; its optional k spline is not checked.
  if (const auto* table = model.get_if<Table>()) return &table->n();
  // A WithExtinction is bounded by its k curve; its inner model is not checked.
  if (const auto* with = model.get_if<WithExtinction>()) return &with->k;
  return nullptr;
}

}  // namespace

Result<Material> Material::make(std::string name, Model model, Provenance provenance, double shortest_um,
                                double longest_um) {
  if (!std::isfinite(shortest_um) || !std::isfinite(longest_um))
    return error::invalid("material", name + ": the range " + range_text(shortest_um, longest_um) + " is not finite");
  if (shortest_um > longest_um)
    return error::invalid("material", name + ": the range " + range_text(shortest_um, longest_um) + " is empty");
  if (const Spline* knots = coverage_knots(model)) {
    if (shortest_um < knots->first_knot() || longest_um > knots->last_knot())
      return error::invalid("material", name + ": the table covers " + format::shortest(knots->first_knot()) +
                                            " to " + format::shortest(knots->last_knot()) + " um, not " +
                                            range_text(shortest_um, longest_um));
  }
  return Material(std::move(provenance), std::move(name), std::move(model), shortest_um, longest_um);
}

Result<std::complex<double>> Material::permittivity(double wavelength_um) const {
  // Written with > so that both ends count as inside.
  if (shortest_um_ > wavelength_um || wavelength_um > longest_um_)
    return std::unexpected(error::Error(error::OutsideValidity{name_, wavelength_um, shortest_um_, longest_um_}));
  return model_.permittivity(wavelength_um);
}

}  // namespace quarnelite::material
