#pragma once
// ASCII case folding for names compared without regard to case: only A-Z
// change, every other byte (UTF-8 included) is kept.
#include <string>
#include <string_view>

namespace quarnelite::text {

std::string ascii_lower(std::string_view text);

}  // namespace quarnelite::text
