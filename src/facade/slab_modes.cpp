/*
 * Turns a caller's slab description into sampled guided modes. The polarization text is parsed,
 * and the slab and wavelength are built through their own checks. The mode count is then bounded
 * against the listing limit, and each mode from the solver is sampled at every given position.
 */
#include "facade/slab_modes.hpp"

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "mode/slab.hpp"
#include "text/ascii.hpp"
#include "units/units.hpp"

namespace quarnelite::facade {
Result<std::vector<SlabMode>> slab_modes(double below, double core, double above, double thickness_um,
                                         std::string_view polarization, double wavelength_um,
                                         std::span<const double> x_um) {
  // Lowercasing first lets "TE", "Te" and "te" all match, while the error still quotes the text as
  // given.
  const std::string name = text::ascii_lower(polarization);
  mode::Polarization pol;
  if (name == "te")
    pol = mode::Polarization::Te;
  else if (name == "tm")
    pol = mode::Polarization::Tm;
  else
    return error::invalid("polarization", "is \"te\" or \"tm\", not " + format::quoted(format::excerpt(polarization)));

  QUARNELITE_ASSIGN_OR_RETURN(const auto slab, mode::slab::Slab::make(below, core, above, thickness_um));
  QUARNELITE_ASSIGN_OR_RETURN(const auto wavelength, units::Wavelength::um(wavelength_um));

  // A slab thousands of wavelengths thick guides more modes than memory can
  // list (and would keep the solver busy for hours): refuse it up front.
  const double count = slab.guided_count(pol, wavelength);
  // The count is multiplied by one more than the number of positions. For example, 1e6 modes and
  // 99 positions give exactly 1e8, which passes because the test is strictly greater, while 100
  // positions give 1.01e8 and are refused.
  const double values = count * static_cast<double>(x_um.size() + 1);
  if (values > max_listed_values)
    return error::invalid("slab", "guides " + format::shortest(count) +
                                      " modes at " + format::shortest(wavelength_um) + " um, more than " +
                                      format::shortest(max_listed_values) +
                                      " field values (modes times positions plus one) can be listed");

  std::vector<SlabMode> result;
  for (const auto& m : slab.modes(pol, wavelength)) {
    SlabMode mode{name, m.order, m.n_eff, std::vector<double>(x_um.begin(), x_um.end()), {}};
    mode.field.reserve(x_um.size());
    for (const double x : x_um) mode.field.push_back(m.field_at(x));
    result.push_back(std::move(mode));
  }
  return result;
}

}  // namespace quarnelite::facade
