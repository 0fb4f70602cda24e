/*
 * Parses and prints the direct-solver choice: parse validates the name first, then maps the two
 * reserved words to their kinds and keeps any other name as Named; to_string maps back.
 */
#include "backend/choice.hpp"

#include <fmt/format.h>

#include "format/quote.hpp"

namespace quarnelite::backend {

Status check_name(std::string_view name) {
  bool ok = !name.empty();
  // Any character outside the set clears ok for good; an empty name fails from the start.
  for (char c : name) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  if (!ok) {
    return error::invalid("backend",
                          fmt::format("a backend's name is lower-case letters, digits, '-' and '_', got {}",
                                      format::quoted(format::excerpt(name))));
  }
  return {};
}

Result<Choice> Choice::parse(std::string_view text) {
  if (auto ok = check_name(text); !ok) return std::unexpected(ok.error());
  if (text == "auto") return automatic();
  if (text == "quarnelite") return own();
  return Choice(Kind::Named, std::string(text));
}

std::string Choice::to_string() const {
  switch (kind_) {
    case Kind::Auto: return "auto";
    case Kind::Own: return "quarnelite";
    case Kind::Named: break;
  }
  return name_;
}

}  // namespace quarnelite::backend
