#pragma once
// What every closed-form model shares: the value check, the assembly of an
// S-matrix from entries on dual numbers, its exact derivatives, and a base
// class that turns an entries function into a component.
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "circuit/component.hpp"
#include "circuit/components/dual.hpp"

namespace quarnelite::circuit::components {

using dual::Complex;
using dual::Dual;

// One non-zero S-matrix element.
struct Entry {
  std::size_t row;
  std::size_t column;
  Dual value;
};
// The entries of one evaluation, inline up to a handful: every wavelength of
// a spectrum evaluates its models again, and a model has a few entries.
class Entries {
 public:
  static constexpr std::size_t inline_capacity = 8;

  Entries() = default;
  Entries(std::initializer_list<Entry> list) {
    for (const Entry& e : list) push_back(e);
  }
  void push_back(const Entry& e) {
    if (many_.empty() && size_ < inline_capacity) {
      local_[size_++] = e;
      return;
    }
    if (many_.empty()) many_.assign(local_.begin(), local_.begin() + static_cast<std::ptrdiff_t>(size_));
    many_.push_back(e);
    size_ = many_.size();
  }
  const Entry* begin() const noexcept { return many_.empty() ? local_.data() : many_.data(); }
  const Entry* end() const noexcept { return begin() + size_; }
  std::size_t size() const noexcept { return size_; }
  operator std::span<const Entry>() const noexcept { return {begin(), size_}; }  // NOLINT: a view

 private:
  std::array<Entry, inline_capacity> local_;
  std::vector<Entry> many_;  // all of them, once there are more than fit inline
  std::size_t size_ = 0;
};
using EntriesFn = std::function<Result<Entries>(std::span<const Dual>)>;

// "invalid component: a {kind} takes {n} parameter values, got {m}", or the
// first value not finite or outside its range: "invalid component: a
// {kind}'s {name} must be from {min} to {max} {unit}, got {value}".
Status check(std::string_view kind, std::span<const Parameter> parameters, std::span<const double> values);

// The n x n matrix of the entries' value parts, nothing seeded.
Result<SMatrix> closed_form(std::size_t n, std::span<const double> values, const EntriesFn& entries);
// The n x n matrix of the entries' derivative parts.
SMatrix derivatives_of(std::size_t n, std::span<const Entry> entries);
// dS/dθ_k for every value k, by seeding one value at a time.
Result<std::vector<SMatrix>> closed_form_derivatives(std::size_t n, std::span<const double> values,
                                                     const EntriesFn& entries);

// A closed-form model: `entries` at real values on duals. The S-matrix and
// the derivatives both run the value check and the validity test first.
class ClosedForm : public Component {
 public:
  std::string_view kind() const override { return kind_; }
  std::span<const Port> ports() const override { return ports_; }
  std::span<const Parameter> parameters() const override { return parameters_; }
  Result<SMatrix> s_matrix(std::span<const double> values, units::Wavelength wavelength) const override;
  Result<std::size_t> s_matrix_into(std::span<const double> values, units::Wavelength wavelength,
                                    std::span<SMatrix::Value> out) const override;
  Result<std::optional<std::vector<SMatrix>>> derivatives(std::span<const double> values,
                                                          units::Wavelength wavelength) const override;
  // The positions `entries` lists, at the defaults.
  std::vector<bool> nonzeros() const override;
  std::string debug() const override;

  // The entries on dual values at a wavelength; cannot fail.
  virtual Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const = 0;

 protected:
  ClosedForm(std::string kind, std::vector<Port> ports, std::vector<Parameter> parameters)
      : kind_(std::move(kind)), ports_(std::move(ports)), parameters_(std::move(parameters)) {}
  // True where the closed form has no derivative (a coupling of exactly 0 or 1).
  virtual bool singular(std::span<const double>) const { return false; }
  // The wavelengths (um, shortest and longest) where the closed form holds,
  // as `provenance` reports them; none, the default: every wavelength. Asked
  // at every evaluation, so kept apart from the provenance's text.
  virtual std::optional<std::pair<double, double>> validity() const { return std::nullopt; }
  // The fields after kind, ports and parameters, for `debug`.
  virtual std::string fields() const { return {}; }
  Status checked(std::span<const double> values, units::Wavelength wavelength) const;

  std::string kind_;
  std::vector<Port> ports_;
  std::vector<Parameter> parameters_;
};

}  // namespace quarnelite::circuit::components
