#include "circuit/components/closed_form.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "panic.hpp"

namespace quarnelite::circuit::components {

Status check(std::string_view kind, std::span<const Parameter> parameters, std::span<const double> values) {
  if (values.size() != parameters.size())
    return error::invalid("component", fmt::format("a {} takes {} parameter values, got {}", kind, parameters.size(),
                                                   values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Parameter& p = parameters[i];
    const double v = values[i];
    if (!std::isfinite(v) || v < p.min || v > p.max)
      return error::invalid("component", fmt::format("a {}'s {} must be from {} to {} {}, got {}", kind, p.name,
                                                     format::shortest(p.min), format::shortest(p.max), p.unit,
                                                     format::shortest(v)));
  }
  return {};
}

Result<SMatrix> closed_form(std::size_t n, std::span<const double> values, const EntriesFn& entries) {
  // Models take a handful of values: those sit on the stack, as every
  // wavelength of a spectrum evaluates them again.
  constexpr std::size_t few = 8;
  std::array<Dual, few> local;
  std::vector<Dual> many;
  std::span<const Dual> duals;
  if (values.size() <= few) {
    for (std::size_t i = 0; i < values.size(); ++i) local[i] = Dual(Complex(values[i], 0.0));
    duals = std::span<const Dual>(local.data(), values.size());
  } else {
    many = Dual::seeded(values, std::nullopt);
    duals = many;
  }
  auto list = entries(duals);
  if (!list) return std::unexpected(std::move(list.error()));
  SMatrix s = SMatrix::zeros(n);
  for (const Entry& e : *list) s(e.row, e.column) = e.value.value;  // panics "port out of range"
  return s;
}

SMatrix derivatives_of(std::size_t n, std::span<const Entry> entries) {
  SMatrix s = SMatrix::zeros(n);
  for (const Entry& e : entries) s(e.row, e.column) = e.value.derivative;
  return s;
}

Result<std::vector<SMatrix>> closed_form_derivatives(std::size_t n, std::span<const double> values,
                                                     const EntriesFn& entries) {
  std::vector<SMatrix> out;
  out.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    const auto duals = Dual::seeded(values, k);
    auto list = entries(duals);
    if (!list) return std::unexpected(std::move(list.error()));
    out.push_back(derivatives_of(n, *list));
  }
  return out;
}

Status ClosedForm::checked(std::span<const double> values, units::Wavelength wavelength) const {
  if (auto ok = check(kind_, parameters_, values); !ok) return ok;
  if (const auto validity = this->validity()) {
    const double x = wavelength.value();
    if (x < validity->first || x > validity->second)
      return error::invalid("component", fmt::format("a {}'s model holds from {} to {} um, not at {} um", kind_,
                                                     format::shortest(validity->first),
                                                     format::shortest(validity->second), format::shortest(x)));
  }
  return {};
}

Result<SMatrix> ClosedForm::s_matrix(std::span<const double> values, units::Wavelength wavelength) const {
  if (auto ok = checked(values, wavelength); !ok) return std::unexpected(std::move(ok.error()));
  return closed_form(ports_.size(), values,
                     [&](std::span<const Dual> d) -> Result<Entries> { return entries(d, wavelength); });
}

Result<std::optional<std::vector<SMatrix>>> ClosedForm::derivatives(std::span<const double> values,
                                                                    units::Wavelength wavelength) const {
  if (auto ok = checked(values, wavelength); !ok) return std::unexpected(std::move(ok.error()));
  if (singular(values)) return std::optional<std::vector<SMatrix>>{};
  auto d = closed_form_derivatives(ports_.size(), values,
                                   [&](std::span<const Dual> v) -> Result<Entries> { return entries(v, wavelength); });
  if (!d) return std::unexpected(std::move(d.error()));
  return std::optional<std::vector<SMatrix>>(std::move(*d));
}

std::string ClosedForm::debug() const {
  std::string out = fmt::format("{} {{ ", kind_);
  const std::string more = fields();
  if (!more.empty()) out += more + ", ";
  out += "ports: [";
  for (std::size_t i = 0; i < ports_.size(); ++i) out += (i ? ", " : "") + ports_[i].debug();
  out += "], parameters: [";
  for (std::size_t i = 0; i < parameters_.size(); ++i) out += (i ? ", " : "") + parameters_[i].debug();
  return out + "] }";
}

}  // namespace quarnelite::circuit::components
