#pragma once
// The one writer of JSON values as compact text: no spaces or line breaks,
// object members in ascending byte order of their names, strings escaped as
// in events, floats in the event number form (null when not finite),
// integers as plain digits.
#include <nlohmann/json.hpp>

#include <string>

namespace quarnelite::job {

void append_compact_sorted(std::string& out, const nlohmann::json& value);
std::string compact_sorted(const nlohmann::json& value);

}  // namespace quarnelite::job
