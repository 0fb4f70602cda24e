#include "fdfd/three/ports.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "eigen/krylov_schur.hpp"
#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_asin.hpp"
#include "numeric/complex_sqrt.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd::three {

using numeric::exp_i;
using numeric::finite;

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
// The Krylov space beyond the wanted modes when a nearby mode starts it.
constexpr std::size_t warm_subspace = 10;

error::Error port_error(std::string reason) { return error::Error::invalid("fdfd port", std::move(reason)); }

}  // namespace

namespace ports {

bool Window::contains(std::size_t unknown) const {
  const Grid3d& grid = lattice->grid();
  const auto at = grid.at(unknown);
  const std::array<std::size_t, 3> r{at.i, at.j, at.k};
  if (r[index(normal)] != plane) return false;
  const std::array<Axis, 2> transverse{next(normal), after_next(normal)};
  for (std::size_t s = 0; s < 2; ++s) {
    const Axis a = transverse[s];
    if (!lattice->pml(a)) continue;
    const auto [lo, hi] = ranges[s];
    const std::size_t x = r[index(a)];
    if (at.axis == a ? !(lo <= x && x < hi) : !(lo < x && x < hi)) return false;
  }
  return true;
}

Complex PortMode3d::value_at(Axis component, const std::array<std::size_t, 3>& cell, bool backward) const {
  const std::size_t l1 = extent[0], l2 = extent[1];
  const std::size_t c1 = cell[index(next(normal))], c2 = cell[index(after_next(normal))];
  expect(c1 < l1 && c2 < l2, "a port mode read outside its plane");
  const std::size_t j = c2 * l1 + c1;
  const double delta = static_cast<double>(cell[index(normal)]) - static_cast<double>(plane);
  const Complex stored = component == next(normal)         ? transverse[j]
                         : component == after_next(normal) ? transverse[l1 * l2 + j]
                                                           : longitudinal[j];
  const Complex kd = propagation * step;
  if (!backward) return stored * exp_i(kd * delta);
  if (component != normal) return stored * exp_i(-kd * delta);
  return -stored * exp_i(-kd * (delta + 1));
}

EField mode_amplitudes_of(const Grid3d& grid, std::function<Complex(Axis, const std::array<std::size_t, 3>&)> g) {
  return [grid, g = std::move(g)](std::size_t i) {
    const auto at = grid.at(i);
    return g(at.axis, {at.i, at.j, at.k});
  };
}

}  // namespace ports

Complex Lattice::reciprocity(const ports::PortMode3d& mode, const EField& x, const EField& y) const {
  const Axis n = mode.normal, t1 = next(n), t2 = after_next(n);
  const std::size_t N = cells(), p = mode.plane;
  Row row;
  row.reserve(32);
  Complex sum{0.0, 0.0};
  for (std::size_t j2 = 0; j2 < count(t2); ++j2) {
    for (std::size_t j1 = 0; j1 < count(t1); ++j1) {
      std::array<std::size_t, 3> r{};
      r[index(n)] = p;
      r[index(t1)] = j1;
      r[index(t2)] = j2;
      for (const Axis c : {t1, t2, n}) {
        const std::size_t u = index(c) * N + cell_index(r);
        const Complex xu = x(u), yu = y(u);
        row.clear();
        curl_curl_into(u, row);
        Complex inner{0.0, 0.0};
        for (const auto& [e, w] : row) {
          const auto at = grid_.at(e);
          const std::array<std::size_t, 3> re{at.i, at.j, at.k};
          if (at.axis == n || re[index(n)] != p + 1) continue;
          const Complex xe = x(e), ye = y(e);
          inner += w * (xe * yu - ye * xu);
        }
        sum += volume(u) * inner;
      }
    }
  }
  return grid_.dx * grid_.dy * grid_.dz * sum / Complex{0.0, 4 * k0_};
}

namespace {

void expect_own_mode(const Lattice& lattice, const ports::PortMode3d& mode) {
  const Axis n = mode.normal;
  expect(lattice.count(next(n)) == mode.extent[0] && lattice.count(after_next(n)) == mode.extent[1] &&
             lattice.k0() == mode.k0 && lattice.step(n) == mode.step && mode.plane < lattice.count(n) &&
             mode.plane + 1 < lattice.count(n),
         "the mode must come from this problem's port_modes");
}

}  // namespace

std::pair<Complex, Complex> Lattice::mode_amplitudes(const ports::PortMode3d& mode, const EField& field) const {
  expect_own_mode(*this, mode);
  const EField backward = [&](std::size_t u) {
    const auto at = grid_.at(u);
    return mode.value_at(at.axis, {at.i, at.j, at.k}, true);
  };
  const EField forward = [&](std::size_t u) {
    const auto at = grid_.at(u);
    return mode.value_at(at.axis, {at.i, at.j, at.k}, false);
  };
  const Complex a = reciprocity(mode, field, backward);
  const Complex b = -reciprocity(mode, field, forward);
  return {a, b};
}

ports::AmplitudeWeights Lattice::amplitude_weights(const ports::PortMode3d& mode) const {
  expect_own_mode(*this, mode);
  const Axis n = mode.normal, t1 = next(n), t2 = after_next(n);
  const std::size_t N = cells(), p = mode.plane;
  std::array<std::size_t, 3> size{grid_.nx, grid_.ny, grid_.nz};
  size[index(n)] = 2;
  // Where cell r of the box [p, p + 2) lies in a component's weights.
  const auto slot = [&](std::array<std::size_t, 3> r) {
    r[index(n)] -= p;
    return r[0] + size[0] * (r[1] + size[1] * r[2]);
  };
  ports::AmplitudeWeights out;
  for (auto* list : {&out.forward, &out.backward})
    for (auto& weights : *list) weights.assign(size[0] * size[1] * size[2], Complex{0.0, 0.0});
  // R(X, Y) as sum over pairs of V(u) w (X(e) Y(u) - Y(e) X(u)): the forward
  // amount takes Y = the backward wave, the backward amount -R with the forward wave.
  Row row;
  row.reserve(32);
  for (std::size_t j2 = 0; j2 < count(t2); ++j2)
    for (std::size_t j1 = 0; j1 < count(t1); ++j1) {
      std::array<std::size_t, 3> r{};
      r[index(n)] = p;
      r[index(t1)] = j1;
      r[index(t2)] = j2;
      const std::size_t at_u = slot(r);
      for (const Axis c : {t1, t2, n}) {
        const std::size_t u = index(c) * N + cell_index(r);
        const Complex volume_u = volume(u);
        const Complex back_u = mode.value_at(c, r, true), front_u = mode.value_at(c, r, false);
        row.clear();
        curl_curl_into(u, row);
        for (const auto& [e, w] : row) {
          const auto at = grid_.at(e);
          const std::array<std::size_t, 3> re{at.i, at.j, at.k};
          if (at.axis == n || re[index(n)] != p + 1) continue;
          const Complex vw = volume_u * w;
          const Complex back_e = mode.value_at(at.axis, re, true), front_e = mode.value_at(at.axis, re, false);
          const std::size_t at_e = slot(re);
          out.forward[index(at.axis)][at_e] += vw * back_u;
          out.forward[index(c)][at_u] -= vw * back_e;
          out.backward[index(at.axis)][at_e] -= vw * front_u;
          out.backward[index(c)][at_u] += vw * front_e;
        }
      }
    }
  return out;
}

Result<std::vector<ports::PortMode3d>> Lattice::port_modes(std::span<const Complex> eps, Axis n, std::size_t plane,
                                                           std::array<CellRange, 2> window, std::size_t count_wanted,
                                                           const ports::PortMode3d* near) const {
  const std::size_t N = cells();
  expect(eps.size() >= 3 * N, "port modes need a permittivity for every lattice unknown");
  const Axis t1 = next(n), t2 = after_next(n);
  const std::array<Axis, 2> transverse{t1, t2};

  // 1. Checks.
  const auto* normal_pml = std::get_if<AxisBoundary::Pml>(&boundaries_.axes[index(n)].kind);
  if (normal_pml == nullptr)
    return std::unexpected(
        port_error(fmt::format("a port normal to {} needs PMLs along it, not Bloch-periodic ends", debug(n))));
  const std::size_t nn = count(n), lo_n = normal_pml->lo, hi_n = normal_pml->hi;
  // lo_n + 2 <= plane and plane + hi_n + 3 <= nn, compared without wrapping.
  if (plane < 2 || plane - 2 < lo_n || nn < 3 || hi_n > nn - 3 || plane > nn - 3 - hi_n)
    return std::unexpected(port_error(
        fmt::format("plane {} must be two cells clear of the PMLs ({} and {} cells) and the ends of {} cells along {}",
                    plane, lo_n, hi_n, nn, debug(n))));
  for (std::size_t s = 0; s < 2; ++s) {
    const Axis a = transverse[s];
    const auto [lo, hi] = window[s];
    const std::size_t na = count(a);
    if (const auto* bloch = std::get_if<AxisBoundary::Bloch>(&boundaries_.axes[index(a)].kind)) {
      if (bloch->k != 0.0 || lo != 0 || hi != na)
        return std::unexpected(port_error(
            fmt::format("a Bloch-periodic {} must be periodic (k = 0) and the window whole along it", debug(a))));
    } else if (hi < 3 || lo > hi - 3 || hi > na) {
      return std::unexpected(port_error(fmt::format(
          "the window along {}, cells {} to {}, must have 3 cells or more on the grid's {}", debug(a), lo, hi, na)));
    }
  }

  // 2-4. The window and its unknowns.
  const ports::Window win{this, plane, window, n};
  const std::size_t l1 = count(t1), l2 = count(t2), area = l1 * l2;
  std::vector<std::size_t> map(2 * area, none);
  std::vector<std::size_t> taken;
  auto cell_at = [&](std::size_t j1, std::size_t j2) {
    std::array<std::size_t, 3> r{};
    r[index(n)] = plane;
    r[index(t1)] = j1;
    r[index(t2)] = j2;
    return r;
  };
  // E tangential to a PML axis on that axis's first plane is held by the wall.
  auto on_first_plane = [&](Axis c, const std::array<std::size_t, 3>& r) {
    for (const Axis a : {Axis::X, Axis::Y, Axis::Z})
      if (a != c && pml(a) && r[index(a)] == 0) return true;
    return false;
  };
  for (std::size_t pass = 0; pass < 2; ++pass) {
    const Axis c = transverse[pass];
    for (std::size_t j2 = 0; j2 < l2; ++j2)
      for (std::size_t j1 = 0; j1 < l1; ++j1) {
        const auto r = cell_at(j1, j2);
        const std::size_t u = index(c) * N + cell_index(r);
        if (!win.contains(u) || on_first_plane(c, r)) continue;
        map[pass * area + j2 * l1 + j1] = taken.size();
        taken.push_back(u);
      }
  }
  if (taken.empty()) return std::unexpected(port_error("the window holds no field"));

  // The unknowns of the plane cells whose normal E is computed.
  std::vector<std::size_t> normals(area, none);
  for (std::size_t j2 = 0; j2 < l2; ++j2)
    for (std::size_t j1 = 0; j1 < l1; ++j1) {
      const auto r = cell_at(j1, j2);
      const std::size_t u = index(n) * N + cell_index(r);
      if (win.contains(u) && !on_first_plane(n, r)) normals[j2 * l1 + j1] = u;
    }
  // A non-finite permittivity (a zero sample averages to NaN) would make the
  // modes NaN: refuse it, naming the first such unknown.
  std::vector<std::size_t> read = taken;
  for (std::size_t j2 = 0; j2 < l2; ++j2)
    for (std::size_t j1 = 0; j1 < l1; ++j1)
      if (const std::size_t u = index(n) * N + cell_index(cell_at(j1, j2)); win.contains(u)) read.push_back(u);
  for (const std::size_t u : read) {
    if (finite(eps[u])) continue;
    const auto at = grid_.at(u);
    return std::unexpected(port_error(fmt::format("the permittivity of E along {} at cell ({}, {}, {}) must be "
                                                   "finite, got {}",
                                                   debug(at.axis), at.i, at.j, at.k, format::complex(eps[u]))));
  }

  auto number_of = [&](std::size_t e) -> std::size_t {
    const auto at = grid_.at(e);
    const std::array<std::size_t, 3> r{at.i, at.j, at.k};
    if (at.axis == n || r[index(n)] != plane) return none;
    const std::size_t pass = at.axis == t1 ? 0 : 1;
    return map[pass * area + r[index(t2)] * l1 + r[index(t1)]];
  };

  // 5. The matrix.
  std::vector<backend::Triplet> entries;
  entries.reserve(16 * taken.size());
  const double k2 = k0_ * k0_;
  for (std::size_t r = 0; r < taken.size(); ++r) {
    const std::size_t u = taken[r];
    entries.push_back({r, r, k2 * eps[u]});
    for (const auto& [h, w1] : curl_h(u)) {
      if (grid_.at(h).axis != n) continue;
      for (const auto& [e, w2] : curl_e(h))
        if (const std::size_t c = number_of(e); c != none) entries.push_back({r, c, -w1 * w2});
    }
    for (const auto& [g, wg] : gradient(u)) {
      const std::size_t gn = index(n) * N + g;
      if (!win.contains(gn)) continue;
      const Complex eps_g = eps[gn];
      for (const auto& [e, wd] : divergence(g))
        if (const std::size_t c = number_of(e); c != none) entries.push_back({r, c, wg * wd * eps[e] / eps_g});
    }
  }

  // 6-7. The eigenpairs nearest the largest permittivity's k0^2 eps.
  double largest = 1.0;
  for (const std::size_t u : taken)
    if (!std::isnan(eps[u].real())) largest = std::max(largest, eps[u].real());
  std::vector<Complex> start;
  if (near && near->normal == n && near->extent == std::array<std::size_t, 2>{l1, l2} &&
      near->transverse.size() == 2 * area) {
    start.assign(taken.size(), Complex{0.0, 0.0});
    for (std::size_t s = 0; s < 2 * area; ++s)
      if (map[s] != none) start[map[s]] = near->transverse[s];
  }
  const eigen::Options options{start.empty() ? std::nullopt : std::optional<std::size_t>(warm_subspace + count_wanted),
                               start, {}};
  auto solved = eigen::krylov_schur(taken.size(), entries, count_wanted, Complex{k2 * largest, 0.0}, 1e-10,
                                    [] { return false; }, options);
  if (!solved) return std::unexpected(solved.error());
  auto pairs = *solved ? std::move((*solved)->pairs) : std::vector<eigen::Pair>{};

  // B. Builds a normalized mode from (beta, v); none at cut-off.
  const double d = step(n);
  auto build = [&](Complex beta, const std::vector<Complex>& v) -> std::optional<ports::PortMode3d> {
    ports::PortMode3d mode;
    mode.propagation = (2 / d) * numeric::principal_asin(beta * d / 2.0);
    mode.transverse.assign(2 * area, Complex{0.0, 0.0});
    for (std::size_t s = 0; s < 2 * area; ++s)
      if (map[s] != none) mode.transverse[s] = v[map[s]];
    const Complex q = exp_i(mode.propagation * d / 2.0);
    mode.longitudinal.assign(area, Complex{0.0, 0.0});
    for (std::size_t j = 0; j < area; ++j) {
      const std::size_t un = normals[j];
      if (un == none) continue;
      Complex s{0.0, 0.0};
      for (const auto& [e, w] : divergence(un - index(n) * N)) {
        if (grid_.at(e).axis == n) continue;
        const std::size_t c = number_of(e);
        s += w * eps[e] * (c == none ? Complex{0.0, 0.0} : v[c]);
      }
      mode.longitudinal[j] = Complex{0.0, 1.0} * s * q / (eps[un] * beta);
    }
    mode.plane = plane;
    mode.extent = {l1, l2};
    mode.window = window;
    mode.k0 = k0_;
    mode.step = d;
    mode.power = 0;
    mode.normal = n;
    const auto wave = [&](bool backward) -> EField {
      return [&, backward](std::size_t u) {
        const auto at = grid_.at(u);
        return mode.value_at(at.axis, {at.i, at.j, at.k}, backward);
      };
    };
    const Complex product = reciprocity(mode, wave(false), wave(true));
    if (product == Complex{0.0, 0.0} || !finite(product)) return std::nullopt;
    Complex f = 1.0 / numeric::principal_sqrt(product);
    Complex biggest{0.0, 0.0};
    double biggest_modulus = 0.0;
    for (const Complex& t : mode.transverse)
      if (std::strong_order(std::abs(t), biggest_modulus) >= 0) {
        biggest_modulus = std::abs(t);
        biggest = t;
      }
    if ((biggest * f).real() < 0) f = -f;
    for (auto& t : mode.transverse) t *= f;
    for (auto& t : mode.longitudinal) t *= f;
    // 6. The power of the forward wave through the plane.
    const EField forward = wave(false);
    double sum = 0.0;
    for (const auto& [ce, ch, sign] : {std::tuple{t1, t2, 1.0}, std::tuple{t2, t1, -1.0}}) {
      for (std::size_t j2 = 0; j2 < l2; ++j2)
        for (std::size_t j1 = 0; j1 < l1; ++j1) {
          auto r = cell_at(j1, j2);
          const Complex on = mode.value_at(ce, r, false);
          r[index(n)] = plane + 1;
          const Complex beyond = mode.value_at(ce, r, false);
          const Complex e_mean = 0.5 * (on + beyond);
          const Complex h = h_with(index(ch) * N + cell_index(cell_at(j1, j2)), forward);
          sum += sign * 0.5 * (e_mean * std::conj(h)).real();
        }
    }
    mode.power = step(t1) * step(t2) * sum;
    return mode;
  };

  // 8. Propagating modes travel along +n and carry power along it.
  std::vector<ports::PortMode3d> modes;
  for (const auto& pair : pairs) {
    Complex beta = numeric::principal_sqrt(pair.value);
    const bool propagating = std::abs(beta.real()) > std::abs(beta.imag());
    if ((propagating && beta.real() < 0) || (!propagating && beta.imag() < 0)) beta = -beta;
    auto mode = build(beta, pair.vector);
    if (mode && propagating && mode->power < 0) mode = build(-beta, pair.vector);
    if (mode) modes.push_back(std::move(*mode));
  }

  // 9. Propagating first, then |Re k| descending, then Im k ascending.
  std::stable_sort(modes.begin(), modes.end(), [](const ports::PortMode3d& a, const ports::PortMode3d& b) {
    const Complex ka = a.propagation, kb = b.propagation;
    const bool pa = std::abs(ka.real()) > std::abs(ka.imag()), pb = std::abs(kb.real()) > std::abs(kb.imag());
    if (pa != pb) return pa;
    if (const auto c = std::strong_order(std::abs(kb.real()), std::abs(ka.real())); c != 0) return c < 0;
    return std::strong_order(ka.imag(), kb.imag()) < 0;
  });
  return modes;
}

}  // namespace quarnelite::fdfd::three
