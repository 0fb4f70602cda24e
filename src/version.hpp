#pragma once
// The library's version, as the build declares it.
#include <string_view>

namespace quarnelite {

inline constexpr std::string_view version = QUARNELITE_VERSION;

}  // namespace quarnelite
