#include "facade/slab_modes.hpp"

#include <cmath>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "mode/slab.hpp"
#include "text/ascii.hpp"
#include "units/units.hpp"

namespace quarnelite::facade {
namespace {

// The field of one mode at x, the core on [0, t]. TE: E_y with E = 1 and
// dE/dx = γ_b at x = 0. TM: H_y scaled so that H and (1/ε)·dH/dx are
// continuous at both interfaces. A NaN position falls through to the last
// branch and gives NaN.
double field_at(const mode::slab::SlabMode& m, double x) {
  const double t = m.thickness.value, k = m.kappa, gb = m.gamma_below, ga = m.gamma_above;
  if (m.polarization == mode::Polarization::Te) {
    const double ratio = gb / k;
    if (x < 0.0) return std::exp(gb * x);
    if (x <= t) return std::cos(k * x) + ratio * std::sin(k * x);
    return (std::cos(k * t) + ratio * std::sin(k * t)) * std::exp(-ga * (x - t));
  }
  const double c = k * (m.n_below * m.n_below) / ((m.n_core * m.n_core) * gb);
  if (x < 0.0) return c * std::exp(gb * x);
  if (x <= t) return std::sin(k * x) + c * std::cos(k * x);
  return (std::sin(k * t) + c * std::cos(k * t)) * std::exp(-ga * (x - t));
}

}  // namespace

Result<std::vector<SlabMode>> slab_modes(double below, double core, double above, double thickness_um,
                                         std::string_view polarization, double wavelength_um,
                                         std::span<const double> x_um) {
  const std::string name = text::ascii_lower(polarization);
  mode::Polarization pol;
  if (name == "te")
    pol = mode::Polarization::Te;
  else if (name == "tm")
    pol = mode::Polarization::Tm;
  else
    return error::invalid("polarization", "is \"te\" or \"tm\", not " + format::quoted(polarization));

  auto slab = mode::slab::Slab::make(below, core, above, thickness_um);
  if (!slab) return std::unexpected(std::move(slab.error()));
  if (auto w = units::Wavelength::um(wavelength_um); !w) return std::unexpected(std::move(w.error()));

  // A slab thousands of wavelengths thick guides more modes than memory can
  // list (and would keep the solver busy for hours): refuse it up front.
  const double values = slab->guided_count(pol, wavelength_um) * static_cast<double>(x_um.size() + 1);
  if (values > max_listed_values)
    return error::invalid("slab", "guides " + format::shortest(slab->guided_count(pol, wavelength_um)) +
                                      " modes at " + format::shortest(wavelength_um) + " um, more than " +
                                      format::shortest(max_listed_values) +
                                      " field values (modes times positions plus one) can be listed");

  std::vector<SlabMode> result;
  for (const auto& m : slab->modes(pol, wavelength_um)) {
    SlabMode mode{name, m.order, m.n_eff, std::vector<double>(x_um.begin(), x_um.end()), {}};
    mode.field.reserve(x_um.size());
    for (const double x : x_um) mode.field.push_back(field_at(m, x));
    result.push_back(std::move(mode));
  }
  return result;
}

}  // namespace quarnelite::facade
