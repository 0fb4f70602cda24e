/*
 * A test double for circuit code that implements Component from whatever ports, parameters and
 * S-matrix function a test passes in. Every s_matrix call adds one to the atomic `calls` counter
 * and then hands the values and wavelength to the stored function, so tests can count evaluations.
 * The public `pattern` and `independent` fields let a test set what the stub claims about its
 * nonzero entries and wavelength dependence. `constant` wraps one fixed matrix, and `um` unwraps
 * the wavelength factory's result.
 */
#pragma once
// A configurable component for the circuit tests.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "circuit/component.hpp"

namespace quarnelite::circuit::testing {

class Stub final : public Component {
 public:
  using Fn = std::function<Result<SMatrix>(std::span<const double>, units::Wavelength)>;

  // The kind, fidelity and reciprocity are fixed at construction and only reported back; they have
  // no effect on what `fn` returns.
  Stub(std::vector<Port> ports, std::vector<Parameter> parameters, Fn fn, std::string kind = "stub",
       Fidelity fidelity = Fidelity::Compact, bool reciprocal = true)
      : ports_(std::move(ports)),
        parameters_(std::move(parameters)),
        fn_(std::move(fn)),
        kind_(std::move(kind)),
        fidelity_(fidelity),
        reciprocal_(reciprocal) {}

  // The lambda holds its own copy of `s`, so every call returns the same matrix whatever values or
  // wavelength it gets; the stub has no parameters.
  static std::shared_ptr<Stub> constant(std::vector<std::string> names, SMatrix s) {
    return std::make_shared<Stub>(circuit::ports(names), std::vector<Parameter>{},
                                  [s](std::span<const double>, units::Wavelength) -> Result<SMatrix> { return s; });
  }

  std::string debug() const override { return "Stub"; }
  std::string_view kind() const override { return kind_; }
  std::span<const Port> ports() const override { return ports_; }
  std::span<const Parameter> parameters() const override { return parameters_; }
  Result<SMatrix> s_matrix(std::span<const double> values, units::Wavelength w) const override {
    // The call is counted before `fn_` runs, so a call whose function returns an error is still
    // counted.
    calls.fetch_add(1);
    return fn_(values, w);
  }
  Provenance provenance() const override { return Provenance{fidelity_, "a test stub", std::nullopt, std::nullopt}; }
  bool reciprocal() const override { return reciprocal_; }
  // When `pattern` is unset, the answer falls back to the base Component's own claim.
  std::vector<bool> nonzeros() const override { return pattern ? *pattern : Component::nonzeros(); }
  bool wavelength_independent() const override { return independent; }

  // It is mutable so the const `s_matrix` can count, and atomic so concurrent evaluations each add
  // their own call.
  mutable std::atomic<int> calls{0};
  // What `nonzeros` claims, when set.
  std::optional<std::vector<bool>> pattern;
  // What `wavelength_independent` claims.
  bool independent = false;

 private:
  std::vector<Port> ports_;
  std::vector<Parameter> parameters_;
  Fn fn_;
  std::string kind_;
  Fidelity fidelity_;
  bool reciprocal_;
};

inline units::Wavelength um(double v) { return *units::Wavelength::um(v); }

}  // namespace quarnelite::circuit::testing
