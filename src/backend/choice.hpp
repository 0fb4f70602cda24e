#pragma once
// Which direct solver to use: "auto" (decided per problem), the own solver
// "quarnelite", or any other registered name.
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace quarnelite::backend {

// A solver name is non-empty and only a-z, 0-9, '-' and '_'; otherwise
// "a backend's name is lower-case letters, digits, '-' and '_', got {quoted}".
Status check_name(std::string_view name);

class Choice {
 public:
  enum class Kind { Auto, Own, Named };

  static Choice automatic() { return Choice(Kind::Auto, {}); }
  static Choice own() { return Choice(Kind::Own, {}); }

  // check_name, then "auto" -> Auto, "quarnelite" -> Own, anything else
  // Named. The registry is not consulted.
  static Result<Choice> parse(std::string_view text);

  Kind kind() const { return kind_; }
  // The held name of a Named choice (empty otherwise).
  const std::string& name() const { return name_; }
  // "auto", "quarnelite" or the named text.
  std::string to_string() const;

  bool operator==(const Choice&) const = default;

 private:
  Choice(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  Kind kind_;
  std::string name_;
};

}  // namespace quarnelite::backend
