/*
 * Evaluates closed-form models through dual numbers. A model's entries function maps parameter
 * values, given as duals, to a list of entries, each holding a row, a column and a dual value.
 * Seeded on no parameter, the function yields S from the value parts. Seeded on one parameter at a
 * time, it yields dS/dθ from the derivative parts. ClosedForm checks the values and the
 * wavelength's validity before each evaluation, then places the entries into a zeroed row-major n
 * × n matrix, where unlisted positions stay zero.
 */
#include "circuit/components/closed_form.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "panic.hpp"

namespace quarnelite::circuit::components {

// Checks the count first, then each value in order. For example, two values for three parameters
// gives "a {kind} takes 3 parameter values, got 2".
Status check(std::string_view kind, std::span<const Parameter> parameters, std::span<const double> values) {
  if (values.size() != parameters.size())
    return error::invalid("component", fmt::format("a {} takes {} parameter values, got {}", kind, parameters.size(),
                                                   values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Parameter& p = parameters[i];
    const double v = values[i];
    // isfinite also rejects NaN, which would slip through both comparisons.
    if (!std::isfinite(v) || v < p.min || v > p.max)
      return error::invalid("component", fmt::format("a {}'s {} must be from {} to {} {}, got {}", kind, p.name,
                                                     format::shortest(p.min), format::shortest(p.max), p.unit,
                                                     format::shortest(v)));
  }
  return {};
}

namespace {

// Calls f with the values as unseeded duals. Models take a handful of
// values: those sit on the stack, as every wavelength of a spectrum
// evaluates them again.
template <typename F>
auto with_duals(std::span<const double> values, F&& f) {
  // Up to eight values use a stack array, so the per-wavelength evaluation allocates nothing; more
  // values go through Dual::seeded without a seed.
  constexpr std::size_t few = 8;
  if (values.size() > few) return f(std::span<const Dual>(Dual::seeded(values, std::nullopt)));
  std::array<Dual, few> local;
  for (std::size_t i = 0; i < values.size(); ++i) local[i] = Dual(Complex(values[i], 0.0));
  // The span is trimmed to values.size(), so unused array slots are never seen.
  return f(std::span<const Dual>(local.data(), values.size()));
}

// The entries' values into the n x n row-major `out`, zeros elsewhere.
void place(std::size_t n, const Entries& list, std::span<SMatrix::Value> out) {
  // Zeroing first matters because out may still hold an earlier evaluation.
  std::fill(out.begin(), out.end(), SMatrix::Value{});
  for (const Entry& e : list) {
    if (e.row >= n || e.column >= n) panic("port out of range");
    // When a position is listed twice, the later entry overwrites the earlier one.
    out[e.row * n + e.column] = e.value.value;
  }
}

}  // namespace

Result<SMatrix> closed_form(std::size_t n, std::span<const double> values, const EntriesFn& entries) {
  // An error from the entries function is passed on unchanged.
  auto list = with_duals(values, [&](std::span<const Dual> duals) { return entries(duals); });
  if (!list) return std::unexpected(std::move(list.error()));
  SMatrix s = SMatrix::zeros(n);
  place(n, *list, s.values());
  return s;
}

SMatrix derivatives_of(std::size_t n, std::span<const Entry> entries) {
  SMatrix s = SMatrix::zeros(n);
  // Only the derivative parts are read here; positions not listed have a zero derivative.
  for (const Entry& e : entries) s(e.row, e.column) = e.value.derivative;
  return s;
}

Result<std::vector<SMatrix>> closed_form_derivatives(std::size_t n, std::span<const double> values,
                                                     const EntriesFn& entries) {
  std::vector<SMatrix> out;
  out.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Seeding only parameter k makes each entry's derivative part dS/dθ_k, which takes one
    // evaluation per parameter.
    const auto duals = Dual::seeded(values, k);
    auto list = entries(duals);
    if (!list) return std::unexpected(std::move(list.error()));
    out.push_back(derivatives_of(n, *list));
  }
  return out;
}

Status ClosedForm::checked(std::span<const double> values, units::Wavelength wavelength) const {
  if (auto ok = check(kind_, parameters_, values); !ok) return ok;
  // An absent validity range accepts any wavelength.
  if (const auto validity = this->validity()) {
    const double x = wavelength.value();
    // Both ends are inclusive, so a wavelength exactly at a bound passes.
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

Result<std::size_t> ClosedForm::s_matrix_into(std::span<const double> values, units::Wavelength wavelength,
                                              std::span<SMatrix::Value> out) const {
  if (auto ok = checked(values, wavelength); !ok) return std::unexpected(std::move(ok.error()));
  const std::size_t n = ports_.size();
  // On a size mismatch nothing is written, and the returned n tells the caller.
  if (out.size() == n * n)
    with_duals(values, [&](std::span<const Dual> duals) {
      place(n, entries(duals, wavelength), out);
      return 0;
    });
  return n;
}

std::vector<bool> ClosedForm::nonzeros() const {
  const std::size_t n = ports_.size();
  std::vector<bool> out(n * n, false);
  // Any wavelength serves: a model lists the same positions at every one.
  const auto wavelength = units::Wavelength::um(validity() ? validity()->first : 1.55);
  // If that wavelength can't be made, every position is marked instead.
  if (!wavelength) return std::vector<bool>(n * n, true);
  with_duals(defaults(), [&](std::span<const Dual> duals) {
    for (const Entry& e : entries(duals, *wavelength))
      if (e.row < n && e.column < n) out[e.row * n + e.column] = true;
    return 0;
  });
  return out;
}

Result<std::optional<std::vector<SMatrix>>> ClosedForm::derivatives(std::span<const double> values,
                                                                    units::Wavelength wavelength) const {
  if (auto ok = checked(values, wavelength); !ok) return std::unexpected(std::move(ok.error()));
  // When singular(values) holds, no derivatives are offered, so adjoint::derivatives falls back to
  // finite differences.
  if (singular(values)) return std::optional<std::vector<SMatrix>>{};
  auto d = closed_form_derivatives(ports_.size(), values,
                                   [&](std::span<const Dual> v) -> Result<Entries> { return entries(v, wavelength); });
  if (!d) return std::unexpected(std::move(d.error()));
  return std::optional<std::vector<SMatrix>>(std::move(*d));
}

std::string ClosedForm::debug() const {
  std::string out = fmt::format("{} {{ ", kind_);
  const std::string more = fields();
  // The model's own fields come before ports and parameters, and are left out when fields() is
  // empty.
  if (!more.empty()) out += more + ", ";
  out += "ports: [";
  for (std::size_t i = 0; i < ports_.size(); ++i) out += (i ? ", " : "") + ports_[i].debug();
  out += "], parameters: [";
  for (std::size_t i = 0; i < parameters_.size(); ++i) out += (i ? ", " : "") + parameters_[i].debug();
  return out + "] }";
}

}  // namespace quarnelite::circuit::components
