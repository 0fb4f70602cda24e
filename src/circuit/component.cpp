/*
 * Implements debug text for port modes, ports, parameters and provenance, with optionals shown as
 * Some(...) or None. It also implements Component's default behaviour: s_matrix_into by copying, a
 * full nonzero pattern, no derivatives of its own, and defaults gathered from the parameters.
 * These defaults are what a derived component gets unless it overrides them.
 */
#include "circuit/component.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "format/number.hpp"
#include "format/quote.hpp"

namespace quarnelite::circuit {
namespace {

using format::quoted;

template <typename T, typename F>
std::string optional_debug(const std::optional<T>& v, F&& show) {
  // Formats an optional's value with the given function, or gives the bare word None.
  return v ? "Some(" + show(*v) + ")" : std::string("None");
}

}  // namespace

std::string PortMode::debug() const {
  return fmt::format("PortMode {{ polarization: {}, order: {}, effective_index: {}, group_index: {}, wavelength: {} }}",
                     mode::debug(polarization), order, format::debug(effective_index),
                     optional_debug(group_index, [](double g) { return format::debug(g); }), wavelength.debug());
}

std::string Port::debug() const {
  return fmt::format("Port {{ name: {}, mode: {} }}", quoted(name),
                     optional_debug(mode, [](const PortMode& m) { return m.debug(); }));
}

std::string Parameter::debug() const {
  return fmt::format("Parameter {{ name: {}, unit: {}, default: {}, min: {}, max: {} }}", quoted(name), quoted(unit),
                     format::debug(default_value), format::debug(min), format::debug(max));
}

std::string_view debug(Fidelity f) noexcept {
  switch (f) {
    case Fidelity::Analytic: return "Analytic";
    case Fidelity::Compact: return "Compact";
    case Fidelity::TwoD: return "TwoD";
    case Fidelity::ThreeD: return "ThreeD";
    case Fidelity::Measured: return "Measured";
  }
  // Reached only for a value outside the listed enumerators.
  return "Fidelity(?)";
}

std::string Provenance::debug() const {
  return fmt::format("Provenance {{ fidelity: {}, source: {}, error: {}, validity: {} }}", circuit::debug(fidelity),
                     quoted(source), optional_debug(error, [](double e) { return format::debug(e); }),
                     optional_debug(validity, [](const std::pair<double, double>& v) {
                       return "(" + format::debug(v.first) + ", " + format::debug(v.second) + ")";
                     }));
}

Result<std::size_t> Component::s_matrix_into(std::span<const double> values, units::Wavelength wavelength,
                                             std::span<SMatrix::Value> out) const {
  auto s = s_matrix(values, wavelength);
  if (!s) return std::unexpected(std::move(s.error()));
  // A buffer of the wrong size is left untouched, and the returned n lets the caller see the
  // misfit.
  if (s->values().size() == out.size()) std::copy(s->values().begin(), s->values().end(), out.begin());
  return s->n();
}

std::vector<bool> Component::nonzeros() const {
  const std::size_t n = ports().size();
  // Marking every position keeps each entry in a circuit's elimination pattern.
  return std::vector<bool>(n * n, true);
}

Result<std::optional<std::vector<SMatrix>>> Component::derivatives(std::span<const double>, units::Wavelength) const {
  // An empty optional means no derivatives are offered, which sends adjoint::derivatives to finite
  // differences.
  return std::optional<std::vector<SMatrix>>{};
}

std::vector<double> Component::defaults() const {
  std::vector<double> out;
  for (const Parameter& p : parameters()) out.push_back(p.default_value);
  return out;
}

// Ports built this way carry no mode.
std::vector<Port> ports(std::span<const std::string> names) {
  std::vector<Port> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(Port{name, std::nullopt});
  return out;
}

}  // namespace quarnelite::circuit
