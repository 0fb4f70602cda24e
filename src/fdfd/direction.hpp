#pragma once
// Which way a port, mode source or beam launches its light along its normal.
#include <cstdint>

namespace quarnelite::fdfd::ports {

// Forward launches towards +normal, Backward towards -normal.
enum class Direction : std::uint8_t { Forward = 0, Backward = 1 };

}  // namespace quarnelite::fdfd::ports
