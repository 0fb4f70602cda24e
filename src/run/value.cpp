/*
 * Serialises a value tree to compact JSON and compares trees for equality. write visits the
 * variant and appends each alternative's text to one shared buffer, recursing into arrays and
 * tables. to_json only seeds an empty buffer, and operator== handles doubles itself before falling
 * back to variant equality.
 */
#include "run/value.hpp"

#include <cmath>

#include "format/number.hpp"
#include "job/event.hpp"

namespace quarnelite::run {
namespace {

// Appends the JSON of v to out, so recursion depth follows the tree's nesting.
void write(std::string& out, const Value& v) {
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) {
          job::append_json_string(out, x);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out.append(std::to_string(x));
        } else if constexpr (std::is_same_v<T, double>) {
          format::append_event_number(out, x);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.append(x ? "true" : "false");
        } else if constexpr (std::is_same_v<T, Datetime>) {
          job::append_json_string(out, x.text);
        } else if constexpr (std::is_same_v<T, Array>) {
          out.push_back('[');
          for (std::size_t k = 0; k < x.size(); ++k) {
            // A comma precedes every item but the first: [1,2,3].
            if (k) out.push_back(',');
            write(out, x[k]);
          }
          out.push_back(']');
        } else {
          out.push_back('{');
          bool first = true;
          // Table is a std::map, so members come out in ascending key order.
          for (const auto& [key, item] : x) {
            if (!first) out.push_back(',');
            first = false;
            job::append_json_string(out, key);
            out.push_back(':');
            write(out, item);
          }
          out.push_back('}');
        }
      },
      v.value);
}

}  // namespace

bool Value::operator==(const Value& other) const {
  // Floats compare by bits so that NaN equals itself in tests of equal trees.
  if (const double* a = get_if<double>()) {
    const double* b = other.get_if<double>();
    // The other side must also hold a double. Any NaN matches any NaN, while 0.0 and -0.0 differ
    // by signbit even though == holds.
    return b && (std::isnan(*a) ? std::isnan(*b) : *a == *b && std::signbit(*a) == std::signbit(*b));
  }
  // Differing alternatives compare unequal; arrays and tables recurse through this operator
  // element by element.
  return value == other.value;
}

std::string to_json(const Value& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace quarnelite::run
