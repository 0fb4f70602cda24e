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
#include "pool/stop.hpp"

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

namespace {

// One entry (e, w) of the curl-curl row of an E unknown on the mode's plane
// p whose E unknown e lies transverse on plane p + 1.
struct Coupling {
  std::size_t e;
  Axis axis;                     // e's component
  std::array<std::size_t, 3> cell;  // e's cell
  Complex w;
};

// The pairs the reciprocity product sums across the cut between the mode's
// plane p and p + 1: visit(u, c, r, couplings) for each E unknown u (along
// c, at cell r) of plane p, cells j2 outer and j1 inner, then the components
// t1, t2, n, with the couplings of u's row in row order.
template <class Visit>
void across_cut(const Lattice& lattice, const ports::PortMode3d& mode, Visit&& visit) {
  const Axis n = mode.normal, t1 = next(n), t2 = after_next(n);
  const std::size_t p = mode.plane;
  Row row;
  row.reserve(32);
  std::vector<Coupling> couplings;
  couplings.reserve(32);
  for (std::size_t j2 = 0; j2 < lattice.count(t2); ++j2)
    for (std::size_t j1 = 0; j1 < lattice.count(t1); ++j1) {
      std::array<std::size_t, 3> r{};
      r[index(n)] = p;
      r[index(t1)] = j1;
      r[index(t2)] = j2;
      for (const Axis c : {t1, t2, n}) {
        const std::size_t u = lattice.unknown(c, r);
        row.clear();
        lattice.curl_curl_into(u, row);
        couplings.clear();
        for (const auto& [e, w] : row) {
          const auto at = lattice.grid().at(e);
          const std::array<std::size_t, 3> re{at.i, at.j, at.k};
          if (at.axis == n || re[index(n)] != p + 1) continue;
          couplings.push_back(Coupling{e, at.axis, re, w});
        }
        visit(u, c, r, std::span<const Coupling>(couplings));
      }
    }
}

}  // namespace

Complex Lattice::reciprocity(const ports::PortMode3d& mode, const EField& x, const EField& y) const {
  Complex sum{0.0, 0.0};
  across_cut(*this, mode, [&](std::size_t u, Axis, const auto&, std::span<const Coupling> couplings) {
    const Complex xu = x(u), yu = y(u);
    Complex inner{0.0, 0.0};
    for (const Coupling& k : couplings) {
      const Complex xe = x(k.e), ye = y(k.e);
      inner += k.w * (xe * yu - ye * xu);
    }
    sum += volume(u) * inner;
  });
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

// The mode's forward (or backward) wave as a lattice field.
EField wave_of(const Grid3d& grid, const ports::PortMode3d& mode, bool backward) {
  return ports::mode_amplitudes_of(grid, [&mode, backward](Axis c, const std::array<std::size_t, 3>& cell) {
    return mode.value_at(c, cell, backward);
  });
}

}  // namespace

std::pair<Complex, Complex> Lattice::mode_amplitudes(const ports::PortMode3d& mode, const EField& field) const {
  expect_own_mode(*this, mode);
  const Complex a = reciprocity(mode, field, wave_of(grid_, mode, true));
  const Complex b = -reciprocity(mode, field, wave_of(grid_, mode, false));
  return {a, b};
}

ports::AmplitudeWeights Lattice::amplitude_weights(const ports::PortMode3d& mode) const {
  expect_own_mode(*this, mode);
  const Axis n = mode.normal;
  const std::size_t p = mode.plane;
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
  across_cut(*this, mode, [&](std::size_t u, Axis c, const std::array<std::size_t, 3>& r,
                              std::span<const Coupling> couplings) {
    const std::size_t at_u = slot(r);
    const Complex volume_u = volume(u);
    const Complex back_u = mode.value_at(c, r, true), front_u = mode.value_at(c, r, false);
    for (const Coupling& k : couplings) {
      const Complex vw = volume_u * k.w;
      const Complex back_e = mode.value_at(k.axis, k.cell, true), front_e = mode.value_at(k.axis, k.cell, false);
      const std::size_t at_e = slot(k.cell);
      out.forward[index(k.axis)][at_e] += vw * back_u;
      out.forward[index(c)][at_u] -= vw * back_e;
      out.backward[index(k.axis)][at_e] -= vw * front_u;
      out.backward[index(c)][at_u] += vw * front_e;
    }
  });
  return out;
}

namespace {

// The port's plane and window, and the numbering of the unknowns the
// eigenproblem solves for.
struct PortPlane {
  const Lattice& lattice;
  Axis n, t1, t2;
  std::size_t plane;
  std::array<CellRange, 2> window;
  std::size_t l1, l2, area;
  ports::Window win;
  // Plane slot (pass area + j2 L1 + j1, pass 0 for E along t1, 1 along t2)
  // -> eigenvector row, or none.
  std::vector<std::size_t> map;
  // Eigenvector row -> lattice unknown.
  std::vector<std::size_t> taken;
  // Plane cell j2 L1 + j1 -> the unknown of its normal E, or none where it
  // is not computed.
  std::vector<std::size_t> normals;

  std::array<std::size_t, 3> cell_at(std::size_t j1, std::size_t j2) const {
    std::array<std::size_t, 3> r{};
    r[index(n)] = plane;
    r[index(t1)] = j1;
    r[index(t2)] = j2;
    return r;
  }

  // The eigenvector row of the E unknown e, or none.
  std::size_t number_of(std::size_t e) const {
    const auto at = lattice.grid().at(e);
    const std::array<std::size_t, 3> r{at.i, at.j, at.k};
    if (at.axis == n || r[index(n)] != plane) return none;
    const std::size_t pass = at.axis == t1 ? 0 : 1;
    return map[pass * area + r[index(t2)] * l1 + r[index(t1)]];
  }
};

// 1. PMLs along the normal with the plane two cells clear of them and of the
// ends; along each transverse axis a window of 3 cells or more, or the whole
// of a periodic Bloch axis.
Status check_port(const Lattice& lattice, Axis n, std::size_t plane, const std::array<CellRange, 2>& window) {
  const Boundaries3d& boundaries = lattice.boundaries();
  const auto* normal_pml = std::get_if<AxisBoundary::Pml>(&boundaries.axes[index(n)].kind);
  if (normal_pml == nullptr)
    return std::unexpected(
        port_error(fmt::format("a port normal to {} needs PMLs along it, not Bloch-periodic ends", debug(n))));
  const std::size_t nn = lattice.count(n), lo_n = normal_pml->lo, hi_n = normal_pml->hi;
  // lo_n + 2 <= plane and plane + hi_n + 3 <= nn, compared without wrapping.
  if (plane < 2 || plane - 2 < lo_n || nn < 3 || hi_n > nn - 3 || plane > nn - 3 - hi_n)
    return std::unexpected(port_error(
        fmt::format("plane {} must be two cells clear of the PMLs ({} and {} cells) and the ends of {} cells along {}",
                    plane, lo_n, hi_n, nn, debug(n))));
  const std::array<Axis, 2> transverse{next(n), after_next(n)};
  for (std::size_t s = 0; s < 2; ++s) {
    const Axis a = transverse[s];
    const auto [lo, hi] = window[s];
    const std::size_t na = lattice.count(a);
    if (const auto* bloch = std::get_if<AxisBoundary::Bloch>(&boundaries.axes[index(a)].kind)) {
      if (bloch->k != 0.0 || lo != 0 || hi != na)
        return std::unexpected(port_error(
            fmt::format("a Bloch-periodic {} must be periodic (k = 0) and the window whole along it", debug(a))));
    } else if (hi < 3 || lo > hi - 3 || hi > na) {
      return std::unexpected(port_error(fmt::format(
          "the window along {}, cells {} to {}, must have 3 cells or more on the grid's {}", debug(a), lo, hi, na)));
    }
  }
  return {};
}

// 2-4. The window's transverse unknowns, those along t1 first, then the
// normal ones whose E is computed. E tangential to a PML axis on that
// axis's first plane is held by the wall and left out.
PortPlane number_plane(const Lattice& lattice, Axis n, std::size_t plane, const std::array<CellRange, 2>& window) {
  const Axis t1 = next(n), t2 = after_next(n);
  const std::size_t l1 = lattice.count(t1), l2 = lattice.count(t2), area = l1 * l2;
  PortPlane p{lattice, n, t1, t2, plane, window, l1, l2, area, ports::Window{&lattice, plane, window, n},
              std::vector<std::size_t>(2 * area, none), {}, std::vector<std::size_t>(area, none)};
  const auto on_first_plane = [&](Axis c, const std::array<std::size_t, 3>& r) {
    for (const Axis a : {Axis::X, Axis::Y, Axis::Z})
      if (a != c && lattice.pml(a) && r[index(a)] == 0) return true;
    return false;
  };
  const std::array<Axis, 2> transverse{t1, t2};
  for (std::size_t pass = 0; pass < 2; ++pass) {
    const Axis c = transverse[pass];
    for (std::size_t j2 = 0; j2 < l2; ++j2)
      for (std::size_t j1 = 0; j1 < l1; ++j1) {
        const auto r = p.cell_at(j1, j2);
        const std::size_t u = lattice.unknown(c, r);
        if (!p.win.contains(u) || on_first_plane(c, r)) continue;
        p.map[pass * area + j2 * l1 + j1] = p.taken.size();
        p.taken.push_back(u);
      }
  }
  for (std::size_t j2 = 0; j2 < l2; ++j2)
    for (std::size_t j1 = 0; j1 < l1; ++j1) {
      const auto r = p.cell_at(j1, j2);
      const std::size_t u = lattice.unknown(n, r);
      if (p.win.contains(u) && !on_first_plane(n, r)) p.normals[j2 * l1 + j1] = u;
    }
  return p;
}

// A non-finite permittivity (a zero sample averages to NaN) would make the
// modes NaN: refuse it, naming the first such unknown among the transverse
// ones taken and then the window's normal ones.
Status check_permittivity(const PortPlane& p, std::span<const Complex> eps) {
  std::vector<std::size_t> read = p.taken;
  for (std::size_t j2 = 0; j2 < p.l2; ++j2)
    for (std::size_t j1 = 0; j1 < p.l1; ++j1)
      if (const std::size_t u = p.lattice.unknown(p.n, p.cell_at(j1, j2)); p.win.contains(u)) read.push_back(u);
  for (const std::size_t u : read) {
    if (finite(eps[u])) continue;
    const auto at = p.lattice.grid().at(u);
    return std::unexpected(port_error(fmt::format("the permittivity of E along {} at cell ({}, {}, {}) must be "
                                                   "finite, got {}",
                                                   debug(at.axis), at.i, at.j, at.k, format::complex(eps[u]))));
  }
  return {};
}

// 5. The transverse E problem on the window: k0^2 eps E, the curl-curl
// through the normal H, and the gradient of div(eps E) / eps.
std::vector<backend::Triplet> transverse_operator(const PortPlane& p, std::span<const Complex> eps) {
  const Lattice& lattice = p.lattice;
  std::vector<backend::Triplet> entries;
  entries.reserve(16 * p.taken.size());
  const double k2 = lattice.k0() * lattice.k0();
  for (std::size_t r = 0; r < p.taken.size(); ++r) {
    const std::size_t u = p.taken[r];
    entries.push_back({r, r, k2 * eps[u]});
    for (const auto& [h, w1] : lattice.curl_h(u)) {
      if (lattice.grid().at(h).axis != p.n) continue;
      for (const auto& [e, w2] : lattice.curl_e(h))
        if (const std::size_t c = p.number_of(e); c != none) entries.push_back({r, c, -w1 * w2});
    }
    for (const auto& [g, wg] : lattice.gradient(u)) {
      const std::size_t gn = index(p.n) * lattice.grid().cells() + g;
      if (!p.win.contains(gn)) continue;
      const Complex eps_g = eps[gn];
      for (const auto& [e, wd] : lattice.divergence(g))
        if (const std::size_t c = p.number_of(e); c != none) entries.push_back({r, c, wg * wd * eps[e] / eps_g});
    }
  }
  return entries;
}

// 6-7. The eigenpairs nearest the largest permittivity's k0^2 eps, started
// from `near`'s field when it has this plane's size; none when stopped.
Result<std::optional<std::vector<eigen::Pair>>> nearest_pairs(const PortPlane& p, std::span<const Complex> eps,
                                                              std::size_t count_wanted,
                                                              const ports::PortMode3d* near,
                                                              const std::function<bool()>& stop) {
  const std::vector<backend::Triplet> entries = transverse_operator(p, eps);
  const double k2 = p.lattice.k0() * p.lattice.k0();
  double largest = 1.0;
  for (const std::size_t u : p.taken)
    if (!std::isnan(eps[u].real())) largest = std::max(largest, eps[u].real());
  std::vector<Complex> start;
  if (near && near->normal == p.n && near->extent == std::array<std::size_t, 2>{p.l1, p.l2} &&
      near->transverse.size() == 2 * p.area) {
    start.assign(p.taken.size(), Complex{0.0, 0.0});
    for (std::size_t s = 0; s < 2 * p.area; ++s)
      if (p.map[s] != none) start[p.map[s]] = near->transverse[s];
  }
  const eigen::Options options{start.empty() ? std::nullopt : std::optional<std::size_t>(warm_subspace + count_wanted),
                               start, {}};
  auto solved = eigen::krylov_schur(p.taken.size(), entries, count_wanted, Complex{k2 * largest, 0.0}, 1e-10,
                                    stop, options);
  if (!solved) return std::unexpected(solved.error());
  if (!*solved) return std::nullopt;
  return std::move((*solved)->pairs);
}

// The mode of (beta, v) before normalization: the transverse E of the
// eigenvector and the normal E half a step beyond the plane,
// i div_t(eps E_t) exp(i k d/2) / (eps beta).
ports::PortMode3d mode_fields(const PortPlane& p, std::span<const Complex> eps, Complex beta,
                              const std::vector<Complex>& v) {
  const Lattice& lattice = p.lattice;
  const double d = lattice.step(p.n);
  ports::PortMode3d mode;
  mode.propagation = (2 / d) * numeric::principal_asin(beta * d / 2.0);
  mode.transverse.assign(2 * p.area, Complex{0.0, 0.0});
  for (std::size_t s = 0; s < 2 * p.area; ++s)
    if (p.map[s] != none) mode.transverse[s] = v[p.map[s]];
  const Complex q = exp_i(mode.propagation * d / 2.0);
  mode.longitudinal.assign(p.area, Complex{0.0, 0.0});
  const std::size_t normal_offset = index(p.n) * lattice.grid().cells();
  for (std::size_t j = 0; j < p.area; ++j) {
    const std::size_t un = p.normals[j];
    if (un == none) continue;
    Complex s{0.0, 0.0};
    for (const auto& [e, w] : lattice.divergence(un - normal_offset)) {
      if (lattice.grid().at(e).axis == p.n) continue;
      const std::size_t c = p.number_of(e);
      s += w * eps[e] * (c == none ? Complex{0.0, 0.0} : v[c]);
    }
    mode.longitudinal[j] = Complex{0.0, 1.0} * s * q / (eps[un] * beta);
  }
  mode.plane = p.plane;
  mode.extent = {p.l1, p.l2};
  mode.window = p.window;
  mode.k0 = lattice.k0();
  mode.step = d;
  mode.power = 0;
  mode.normal = p.n;
  return mode;
}

// Scales the mode to R(forward, backward) = 1, its largest transverse value
// (the last of equal moduli) with a non-negative real part; false at
// cut-off, where R is 0 or not finite.
bool normalize(const Lattice& lattice, ports::PortMode3d& mode) {
  const Complex product =
      lattice.reciprocity(mode, wave_of(lattice.grid(), mode, false), wave_of(lattice.grid(), mode, true));
  if (product == Complex{0.0, 0.0} || !finite(product)) return false;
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
  return true;
}

// The power of the forward wave through the plane: the flux of
// (1/2) Re(E x H*) with E the mean of the plane's and the next plane's.
double forward_power(const PortPlane& p, const ports::PortMode3d& mode) {
  const Lattice& lattice = p.lattice;
  const EField forward = wave_of(lattice.grid(), mode, false);
  double sum = 0.0;
  for (const auto& [ce, ch, sign] : {std::tuple{p.t1, p.t2, 1.0}, std::tuple{p.t2, p.t1, -1.0}}) {
    for (std::size_t j2 = 0; j2 < p.l2; ++j2)
      for (std::size_t j1 = 0; j1 < p.l1; ++j1) {
        auto r = p.cell_at(j1, j2);
        const Complex on = mode.value_at(ce, r, false);
        r[index(p.n)] = p.plane + 1;
        const Complex beyond = mode.value_at(ce, r, false);
        const Complex e_mean = 0.5 * (on + beyond);
        const Complex h = lattice.h_with(lattice.unknown(ch, p.cell_at(j1, j2)), forward);
        sum += sign * 0.5 * (e_mean * std::conj(h)).real();
      }
  }
  return lattice.step(p.t1) * lattice.step(p.t2) * sum;
}

// B. The normalized mode of (beta, v) with its power; none at cut-off.
std::optional<ports::PortMode3d> built(const PortPlane& p, std::span<const Complex> eps, Complex beta,
                                       const std::vector<Complex>& v) {
  ports::PortMode3d mode = mode_fields(p, eps, beta, v);
  if (!normalize(p.lattice, mode)) return std::nullopt;
  mode.power = forward_power(p, mode);
  return mode;
}

// 8. A propagating mode travels along +n and carries power along it; an
// evanescent one decays along +n.
std::optional<ports::PortMode3d> forward_mode(const PortPlane& p, std::span<const Complex> eps,
                                              const eigen::Pair& pair) {
  Complex beta = numeric::principal_sqrt(pair.value);
  const bool propagating = std::abs(beta.real()) > std::abs(beta.imag());
  if ((propagating && beta.real() < 0) || (!propagating && beta.imag() < 0)) beta = -beta;
  auto mode = built(p, eps, beta, pair.vector);
  if (mode && propagating && mode->power < 0) mode = built(p, eps, -beta, pair.vector);
  return mode;
}

// 9. Propagating first, then |Re k| descending, then Im k ascending.
void sort_modes(std::vector<ports::PortMode3d>& modes) {
  std::stable_sort(modes.begin(), modes.end(), [](const ports::PortMode3d& a, const ports::PortMode3d& b) {
    const Complex ka = a.propagation, kb = b.propagation;
    const bool pa = std::abs(ka.real()) > std::abs(ka.imag()), pb = std::abs(kb.real()) > std::abs(kb.imag());
    if (pa != pb) return pa;
    if (const auto c = std::strong_order(std::abs(kb.real()), std::abs(ka.real())); c != 0) return c < 0;
    return std::strong_order(ka.imag(), kb.imag()) < 0;
  });
}

}  // namespace

Result<std::vector<ports::PortMode3d>> Lattice::port_modes(std::span<const Complex> eps, Axis n, std::size_t plane,
                                                           std::array<CellRange, 2> window, std::size_t count_wanted,
                                                           const ports::PortMode3d* near) const {
  return pool::unstopped(port_modes_until(eps, n, plane, window, count_wanted, pool::never_stop(), near));
}

Result<std::optional<std::vector<ports::PortMode3d>>> Lattice::port_modes_until(
    std::span<const Complex> eps, Axis n, std::size_t plane, std::array<CellRange, 2> window, std::size_t count_wanted,
    const std::function<bool()>& stop, const ports::PortMode3d* near) const {
  expect(eps.size() >= 3 * cells(), "port modes need a permittivity for every lattice unknown");
  if (auto ok = check_port(*this, n, plane, window); !ok) return std::unexpected(std::move(ok.error()));
  const PortPlane p = number_plane(*this, n, plane, window);
  if (p.taken.empty()) return std::unexpected(port_error("the window holds no field"));
  if (auto ok = check_permittivity(p, eps); !ok) return std::unexpected(std::move(ok.error()));
  auto pairs = nearest_pairs(p, eps, count_wanted, near, stop);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  if (!*pairs) return std::nullopt;
  std::vector<ports::PortMode3d> modes;
  for (const eigen::Pair& pair : **pairs)
    if (auto mode = forward_mode(p, eps, pair)) modes.push_back(std::move(*mode));
  sort_modes(modes);
  return std::optional(std::move(modes));
}

}  // namespace quarnelite::fdfd::three
