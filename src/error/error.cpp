/*
 * Renders the library's error variant three ways: a name from a table indexed by the variant's
 * position, a user-facing message, and a debug string. The message and debug string each come from
 * visiting the variant with one overload per alternative.
 */
#include "error/error.hpp"

#include <fmt/format.h>

#include "format/number.hpp"
#include "format/quote.hpp"

namespace quarnelite::error {
namespace {

struct Message {
  std::string operator()(const InvalidValue& e) const { return fmt::format("invalid {}: {}", e.what, e.reason); }
  std::string operator()(const OutsideValidity& e) const {
    // Wavelengths print in their shortest form, so 1.55 shows as 1.55 rather than with trailing
    // digits.
    return fmt::format("{} is only valid from {} to {} um, not at {} um", e.material, format::shortest(e.shortest_um),
                       format::shortest(e.longest_um), format::shortest(e.wavelength_um));
  }
  std::string operator()(const Io& e) const { return fmt::format("{}: {}", e.path, e.reason); }
  std::string operator()(const Parse& e) const { return fmt::format("can't read {}: {}", e.what, e.reason); }
  std::string operator()(const Netlist& e) const { return "invalid netlist: " + e.error.message(); }
  std::string operator()(const Gpu& e) const { return "GPU: " + e.reason; }
  std::string operator()(const Farm& e) const { return "farm: " + e.reason; }
};

struct Debug {
  std::string operator()(const InvalidValue& e) const {
    // Doubled braces are fmt's escape for literal braces; string fields are quoted so that empty
    // or spaced values stay visible.
    return fmt::format("InvalidValue {{ what: {}, reason: {} }}", format::quoted(e.what), format::quoted(e.reason));
  }
  std::string operator()(const OutsideValidity& e) const {
    return fmt::format("OutsideValidity {{ material: {}, wavelength_um: {}, shortest_um: {}, longest_um: {} }}",
                       format::quoted(e.material), format::debug(e.wavelength_um), format::debug(e.shortest_um),
                       format::debug(e.longest_um));
  }
  std::string operator()(const Io& e) const {
    return fmt::format("Io {{ path: {}, reason: {} }}", format::quoted(e.path), format::quoted(e.reason));
  }
  std::string operator()(const Parse& e) const {
    return fmt::format("Parse {{ what: {}, reason: {} }}", format::quoted(e.what), format::quoted(e.reason));
  }
  // The netlist's own debug text is nested inside the wrapper.
  std::string operator()(const Netlist& e) const { return fmt::format("Netlist({})", e.error.debug()); }
  std::string operator()(const Gpu& e) const { return fmt::format("Gpu {{ reason: {} }}", format::quoted(e.reason)); }
  std::string operator()(const Farm& e) const { return fmt::format("Farm {{ reason: {} }}", format::quoted(e.reason)); }
};

}  // namespace

std::string_view Error::name() const {
  // The table order must match the alternative order of Variant, since the index picks the name.
  static constexpr std::string_view names[] = {"InvalidValue", "OutsideValidity", "Io", "Parse",
                                               "Netlist",      "Gpu",             "Farm"};
  return names[variant_.index()];
}

// std::visit needs an overload for every alternative, so adding an alternative fails to compile
// until both visitors handle it.
std::string Error::message() const { return std::visit(Message{}, variant_); }
std::string Error::debug() const { return std::visit(Debug{}, variant_); }

}  // namespace quarnelite::error
