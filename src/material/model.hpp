#pragma once
// Dispersion models: the closed set of formulas that turn a vacuum wavelength
// (um) into a complex relative permittivity, a complex index n + i kappa and
// the index's slope d(n + i kappa)/d lambda.
//
// Conventions: lambda in um; omega = 2 pi / lambda (rad/um); resonance and
// damping "frequencies" are stored in c/um and multiplied by 2 pi before use;
// photon energies in eV with E = 1.239842 / lambda. Loss is a positive
// imaginary part of eps and of the index (the exp(-i omega t) convention).
#include <complex>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "material/spline.hpp"
#include "material/table.hpp"

namespace quarnelite::material {

class Model;

// eps = (n + ik)^2 = n^2 - k^2 + 2nk i.
struct Constant {
  double n;
  double k;
  bool operator==(const Constant&) const = default;
};

// One term b lambda^2 / (lambda^2 - c^2); c in um.
struct SellmeierTerm {
  double b;
  double c;
  bool operator==(const SellmeierTerm&) const = default;
};
// eps = sum of the terms in list order, then + a (real). No terms: eps = a.
struct Sellmeier {
  std::vector<SellmeierTerm> terms;
  double a = 1.0;
  bool operator==(const Sellmeier&) const = default;
};

// eps = N^2 with N = c0 + c1/lambda^2 + c2/lambda^4 + ... by Horner's scheme
// in 1/lambda^2 from the last coefficient (real). No coefficients: eps = 0.
struct Cauchy {
  std::vector<double> coefficients;
  bool operator==(const Cauchy&) const = default;
};

// eps = eps_inf - wp^2 / (omega^2 + i omega gamma), wp = 2 pi plasma,
// gamma = 2 pi damping (plasma and damping in c/um).
struct Drude {
  double eps_inf;
  double plasma;
  double damping;
  bool operator==(const Drude&) const = default;
};

// One pole: strength (delta eps), resonance f0 and damping g in c/um.
struct LorentzPole {
  double strength;
  double resonance;
  double damping;
  bool operator==(const LorentzPole&) const = default;
};
// eps = eps_inf + sum strength w0^2 / (w0^2 - omega^2 - i omega gamma),
// w0 = 2 pi resonance, gamma = 2 pi damping. No poles: eps = eps_inf.
struct Lorentz {
  std::vector<LorentzPole> poles;
  double eps_inf;
  bool operator==(const Lorentz&) const = default;
};

// A refractive-index-database formula `kind` (1-9) with its coefficients;
// eps = refractiveindex::formula(kind, coefficients, lambda) (real).
struct Formula {
  std::uint8_t kind;
  std::vector<double> coefficients;
  bool operator==(const Formula&) const = default;
};

// The real part of an inner model's index with kappa from a sampled curve.
// Owns its inner model (deep copies on copy).
struct WithExtinction {
  WithExtinction(Model inner, Curve k);
  WithExtinction(const WithExtinction& other);
  WithExtinction(WithExtinction&&) noexcept = default;
  WithExtinction& operator=(const WithExtinction& other);
  WithExtinction& operator=(WithExtinction&&) noexcept = default;
  ~WithExtinction();

  const Model& inner() const noexcept { return *inner_; }
  Curve k;

  bool operator==(const WithExtinction& other) const;

 private:
  std::unique_ptr<Model> inner_;
};

// eps = 1 + (a/pi) ln((e1^2 - E^2)/(e0^2 - E^2)) + (g/pi) ln((e2^2 - E^2)/(e1^2 - E^2))
//       + h/(e3^2 - E^2)   (real; energies in eV).
struct LogForm {
  double e0, e1, e2, e3;
  double a, g, h;
  bool operator==(const LogForm&) const = default;
};

// Single effective oscillator with a logarithmic band-gap term (energies in
// eV), with M = 2 e0^2 - eg^2 and eta = pi ed / (2 e0^3 (e0^2 - eg^2)):
// eps = 1 + eta/(2 pi) (M^2 - eg^4) + eta/pi (M - eg^2) E^2
//       + eta/pi E^4 ln((M - E^2)/(eg^2 - E^2))   (real).
struct Oscillator {
  double e0;
  double ed;
  double eg;
  bool operator==(const Oscillator&) const = default;
};

// A dispersion formula: a pure function of the vacuum wavelength. Models keep
// no state, never fail and never check the wavelength (the validity range is
// the material's business); at a band energy or a pole the results are not
// numbers. Plain owned values, deep-copied, safe to share read-only between
// threads. Evaluation allocates nothing.
class Model {
 public:
  // The ten kinds, in this order.
  using Variant = std::variant<Constant, Sellmeier, Cauchy, Drude, Lorentz, Table, Formula, WithExtinction,
                               LogForm, Oscillator>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&>
  Model(V&& variant) : variant_(std::forward<V>(variant)) {}  // NOLINT: implicit by design

  const Variant& variant() const noexcept { return variant_; }
  template <typename V>
  const V* get_if() const noexcept { return std::get_if<V>(&variant_); }
  // "Constant", "Sellmeier", ..., "Oscillator".
  const char* kind_name() const noexcept;

  // The complex relative permittivity at lambda (um). Sellmeier, Cauchy,
  // Formula, LogForm and Oscillator give an exactly zero imaginary part.
  std::complex<double> permittivity(double wavelength_um) const noexcept;

  // n + i kappa. Table: the splines' values (kappa 0 without k), no root.
  // WithExtinction: the real part of the inner model's index, kappa from the
  // curve. Others: numeric::index_sqrt of the permittivity (kappa >= 0; a
  // gain medium gets Re n < 0).
  std::complex<double> index(double wavelength_um) const noexcept;

  // The index and its derivative per um. Tables use the splines' slopes;
  // WithExtinction takes the real parts of the inner model's index and slope
  // and the curve's value and slope; every other kind uses the central
  // difference over h = lambda * 1e-4: index at lambda, lambda + h and
  // lambda - h (in that order), slope (n(l+h) - n(l-h)) / (h + h). No range
  // check at lambda +- h.
  std::pair<std::complex<double>, std::complex<double>> index_and_slope(double wavelength_um) const noexcept;

  bool operator==(const Model&) const = default;

 private:
  Variant variant_;
};

}  // namespace quarnelite::material
