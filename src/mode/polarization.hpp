#pragma once
// The polarization of a guided mode, shared by the slab and the modes jobs.
#include <cstdint>
#include <string_view>

namespace quarnelite::mode {

// Te: the electric field lies in the layer plane; Tm: the magnetic field does.
enum class Polarization : std::uint8_t { Te = 0, Tm = 1 };

// The variant's name, "Te" or "Tm".
std::string_view debug(Polarization polarization) noexcept;

}  // namespace quarnelite::mode
