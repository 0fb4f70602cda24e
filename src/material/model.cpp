/*
 * Evaluates every dispersion model kind at a vacuum wavelength in µm. The Permittivity visitor has
 * one overload per variant alternative and returns complex ε. index reads n + i k straight from
 * the curves of Table and WithExtinction and otherwise takes the index square root of ε.
 * index_and_slope adds dn/dλ and dk/dλ: from spline derivatives for the tabulated kinds, by
 * central difference for the others. WithExtinction owns its inner model through a unique_ptr, so
 * copying clones it and equality compares the models.
 */
#include "material/model.hpp"

#include <cmath>

#include "material/refractiveindex.hpp"
#include "numeric/complex_sqrt.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::material {
namespace {

using complex = std::complex<double>;
using numeric::pi;
// hc in eV um, for the photon energy of the band-structure models.
constexpr double hc_ev_um = 1.239842;

// (n + i k)² = n² − k² + 2 i n k; for example, n = 2, k = 0.1 gives 3.99 + 0.4i.
complex square_of_index(double n, double k) noexcept { return {n * n - k * k, 2.0 * n * k}; }
complex square_of_index(complex index) noexcept { return square_of_index(index.real(), index.imag()); }

// The index n + i k of the two kinds that keep n and k apart.
complex table_index(const Table& m, double lambda) noexcept {
  // eval returns (value, derivative); only the value is used here.
  const double n = m.n().eval(lambda).first;
  const double k = m.k() ? m.k()->eval(lambda).first : 0.0;
  return {n, k};
}
complex with_extinction_index(const WithExtinction& m, double lambda) noexcept {
  // Only the real part of the inner model's index is kept; the k curve replaces its imaginary
  // part.
  const double n = numeric::index_sqrt(m.inner().permittivity(lambda)).real();
  return {n, m.k.eval(lambda).first};
}

struct Permittivity {
  double lambda;

  complex operator()(const Constant& m) const noexcept { return square_of_index(m.n, m.k); }

  complex operator()(const Sellmeier& m) const noexcept {
    const double l2 = lambda * lambda;
    double sum = 0.0;
    // Each term adds b λ² / (λ² − c²), with c in µm, so the term has a pole at λ = c.
    for (const auto& t : m.terms) sum += t.b * l2 / (l2 - t.c * t.c);
    // This is ε itself, with a as the constant term, not n.
    return {sum + m.a, 0.0};
  }

  complex operator()(const Cauchy& m) const noexcept {
    if (m.coefficients.empty()) return {0.0, 0.0};
    const double x = 1.0 / (lambda * lambda);
    double N = m.coefficients.back();
    // Horner's rule in x = 1/λ² gives N = c0 + c1/λ² + c2/λ⁴ …, squared below. For example, {1.5,
    // 0.01} at λ = 1 gives N = 1.51 and ε = 2.2801.
    for (std::size_t i = m.coefficients.size() - 1; i-- > 0;) N = N * x + m.coefficients[i];
    return {N * N, 0.0};
  }

  complex operator()(const Drude& m) const noexcept {
    // The angular frequencies are in rad/µm, so plasma and damping must be in 1/µm to match 1/λ.
    const double omega = 2.0 * pi / lambda;
    const double wp = 2.0 * pi * m.plasma;
    const double gamma = 2.0 * pi * m.damping;
    // ε∞ − ωp² / (ω² + i ω γ); a positive damping gives a positive imaginary part.
    return m.eps_inf - (wp * wp) / complex(omega * omega, omega * gamma);
  }

  complex operator()(const Lorentz& m) const noexcept {
    const double omega = 2.0 * pi / lambda;
    complex sum = 0.0;
    for (const auto& p : m.poles) {
      const double w0 = 2.0 * pi * p.resonance;
      const double gamma = 2.0 * pi * p.damping;
      // strength · ω0² / (ω0² − ω² − i ω γ), summed over the poles.
      sum += (p.strength * (w0 * w0)) / complex(w0 * w0 - omega * omega, -(omega * gamma));
    }
    return sum + m.eps_inf;
  }

  complex operator()(const Table& m) const noexcept { return square_of_index(table_index(m, lambda)); }

  complex operator()(const Formula& m) const noexcept {
    return {refractiveindex::formula(m.kind, m.coefficients, lambda), 0.0};
  }

  complex operator()(const WithExtinction& m) const noexcept {
    return square_of_index(with_extinction_index(m, lambda));
  }

  complex operator()(const LogForm& m) const noexcept {
    // The photon energy in eV; λ = 1 µm gives about 1.24 eV.
    const double E = hc_ev_um / lambda;
    const double E2 = E * E;
    // The energies are squared once; std::log returns NaN unless both ratios of squared-energy
    // differences are positive.
    const double e0 = m.e0 * m.e0, e1 = m.e1 * m.e1, e2 = m.e2 * m.e2, e3 = m.e3 * m.e3;
    const double eps = 1.0 + (m.a / pi) * std::log((e1 - E2) / (e0 - E2)) +
                       (m.g / pi) * std::log((e2 - E2) / (e1 - E2)) + m.h / (e3 - E2);
    return {eps, 0.0};
  }

  complex operator()(const Oscillator& m) const noexcept {
    const double E = hc_ev_um / lambda;
    const double E2 = E * E;
    const double e0_2 = m.e0 * m.e0;
    const double eg_2 = m.eg * m.eg;
    // M = 2 E0² − Eg².
    const double M = 2.0 * e0_2 - eg_2;
    const double eta = pi * m.ed / (2.0 * (e0_2 * m.e0) * (e0_2 - eg_2));
    const double eps = 1.0 + (eta / (2.0 * pi)) * (M * M - eg_2 * eg_2) + (eta / pi) * (M - eg_2) * E2 +
                       (eta / pi) * (E2 * E2) * std::log((M - E2) / (eg_2 - E2));
    return {eps, 0.0};
  }
};

complex analytic_index(const Model& model, double lambda) noexcept {
  return numeric::index_sqrt(model.permittivity(lambda));
}

}  // namespace

WithExtinction::WithExtinction(Model inner, Curve k)
    : k(std::move(k)), inner_(std::make_unique<Model>(std::move(inner))) {}
// The inner model is cloned, so a copy shares no state with its source.
WithExtinction::WithExtinction(const WithExtinction& other)
    : k(other.k), inner_(std::make_unique<Model>(*other.inner_)) {}
WithExtinction& WithExtinction::operator=(const WithExtinction& other) {
  // Skips the needless clone when an object is assigned to itself.
  if (this != &other) {
    k = other.k;
    inner_ = std::make_unique<Model>(*other.inner_);
  }
  return *this;
}
WithExtinction::~WithExtinction() = default;
bool WithExtinction::operator==(const WithExtinction& other) const {
  // Compares the pointed-to models, not the pointers.
  return k == other.k && *inner_ == *other.inner_;
}

const char* Model::kind_name() const noexcept {
  static constexpr const char* names[] = {"Constant", "Sellmeier",      "Cauchy",  "Drude",     "Lorentz",
                                          "Table",    "Formula", "WithExtinction", "LogForm", "Oscillator"};
  // names is indexed by variant_.index(), so its order must follow the alternatives of Variant;
  // the assert checks only the count.
  static_assert(std::size(names) == std::variant_size_v<Variant>);
  return names[variant_.index()];
}

complex Model::permittivity(double wavelength_um) const noexcept {
  return std::visit(Permittivity{wavelength_um}, variant_);
}

complex Model::index(double wavelength_um) const noexcept {
  if (const auto* table = get_if<Table>()) return table_index(*table, wavelength_um);
  if (const auto* with = get_if<WithExtinction>()) return with_extinction_index(*with, wavelength_um);
  return analytic_index(*this, wavelength_um);
}

std::pair<complex, complex> Model::index_and_slope(double wavelength_um) const noexcept {
  if (const auto* table = get_if<Table>()) {
    const auto [n, dn] = table->n().eval(wavelength_um);
    // A missing k curve gives zero for both k and its slope.
    const auto [k, dk] = table->k() ? table->k()->eval(wavelength_um) : std::pair{0.0, 0.0};
    return {{n, k}, {dn, dk}};
  }
  if (const auto* with = get_if<WithExtinction>()) {
    // Recurses into the inner model and keeps only the real part of its index and slope.
    const auto [index, slope] = with->inner().index_and_slope(wavelength_um);
    const auto [k, dk] = with->k.eval(wavelength_um);
    return {{index.real(), k}, {slope.real(), dk}};
  }
  // A relative step: at 1.55 µm, h = 0.000155 µm, and the central difference divides by 2h.
  const double h = wavelength_um * 1e-4;
  const complex at = analytic_index(*this, wavelength_um);
  const complex above = analytic_index(*this, wavelength_um + h);
  const complex below = analytic_index(*this, wavelength_um - h);
  const double step = h + h;
  return {at, {(above.real() - below.real()) / step, (above.imag() - below.imag()) / step}};
}

}  // namespace quarnelite::material
