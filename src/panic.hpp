#pragma once
// The library's panic: a broken internal invariant (an impossible state, an
// index outside a table the library built itself). It is never an
// error::Error and never terminates the process; the Python layer turns it
// into its panic exception class.
#include <stdexcept>
#include <string>

namespace quarnelite {

class Panic : public std::logic_error {
 public:
  explicit Panic(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] void panic(const std::string& message);

// Throws Panic with `message` unless `condition` holds.
inline void expect(bool condition, const char* message) {
  if (!condition) panic(message);
}

}  // namespace quarnelite
