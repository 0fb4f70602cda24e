/*
 * Gives each polarization a short printable name; any value other than Te prints as Tm.
 */
#include "mode/polarization.hpp"

namespace quarnelite::mode {

std::string_view debug(Polarization polarization) noexcept {
  return polarization == Polarization::Te ? "Te" : "Tm";
}

}  // namespace quarnelite::mode
