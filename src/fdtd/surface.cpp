// Surface links, their uniformity test, incident phasors as currents, and the
// mode source built on them.
#include "fdtd/surface.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "error/try.hpp"
#include "fdtd/simulation.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {

using fdfd::three::Axis;
using Complex = std::complex<double>;
using Node = std::array<std::size_t, 3>;

namespace sources {

namespace {

// The doubled position of a Yee point along axis j.
std::size_t half_position(Field field, std::uint8_t component, const Node& node, std::size_t j) {
  // E_c is offset along c, and H_c along the other two axes. E_x at node x = 3 gives 7 along x and
  // 2 j along y.
  const bool off = field == Field::E ? component == j : component != j;
  return 2 * node[j] + (off ? 1 : 0);
}

}  // namespace

// Decides whether a Yee point lies on the total-field side of the surface, comparing doubled
// positions so that half steps stay whole numbers.
bool Side::total(Field field, std::uint8_t component, const Node& node) const {
  if (const auto* plane = std::get_if<PlaneSide>(&kind)) {
    const std::size_t l = fdfd::three::index(plane->normal);
    const std::size_t p = half_position(field, component, node, l);
    // 2m and 2m + 2 compared without wrapping for huge planes.
    if (plane->direction == fdfd::ports::Direction::Forward) return p / 2 >= plane->plane;
    const std::size_t q = p / 2;
    // Backward: total for p <= 2m + 2. An odd p = 2q + 1 needs q <= m, and an even p = 2q needs q
    // <= m + 1. For m = 5, p = 12 is total and p = 13 is not.
    return p % 2 == 1 ? q <= plane->plane : q == 0 || q - 1 <= plane->plane;
  }
  const auto& box = std::get<BoxSide>(kind);
  // Only active axes restrict the box, so an inactive axis admits every position.
  for (std::size_t j = 0; j < 3; ++j) {
    if (!box.active[j]) continue;
    const std::size_t p = half_position(field, component, node, j);
    // 2 lo <= p <= 2 hi, i.e. lo <= p/2 and (p/2 < hi or p = 2 hi).
    if (p / 2 < box.lo[j]) return false;
    if (p / 2 > box.hi[j] || (p / 2 == box.hi[j] && p % 2 == 1)) return false;
  }
  return true;
}

}  // namespace sources

std::vector<sources::SurfaceLink> Simulation::links(const std::array<std::pair<std::size_t, std::size_t>, 3>& box,
                                                    const sources::Side& side) const {
  std::vector<sources::SurfaceLink> out;
  for (const auto& [lo, hi] : box)
    if (lo >= hi) return out;
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  const auto cell_of = [&](const Node& r) { return r[0] + grid.nx * (r[1] + grid.ny * r[2]); };
  const auto bloch = [&](std::size_t a) { return std::holds_alternative<Boundary::Bloch>(boundaries[a].kind); };
  // The node one step along a, wrapped across a Bloch end; none otherwise.
  const auto moved = [&](Node r, std::size_t a, int step) -> std::optional<Node> {
    if (step < 0) {
      if (r[a] == 0) {
        if (!bloch(a)) return std::nullopt;
        r[a] = n[a] - 1;
      } else {
        --r[a];
      }
    } else {
      if (r[a] + 1 >= n[a]) {
        if (!bloch(a)) return std::nullopt;
        r[a] = 0;
      } else {
        ++r[a];
      }
    }
    return r;
  };
  const auto link = [&](Field target_field, std::uint8_t c, const Node& r, Field source_field, std::uint8_t sc,
                        const std::optional<Node>& source, double signed_factor) {
    if (!source) return;
    // An E source or target with a zero dt/eps coefficient never gets a link.
    if (source_field == Field::E && e_coefficient[sc][cell_of(*source)] == 0) return;
    const bool target_total = side.total(target_field, c, r);
    // Only pairs that straddle the total/scattered surface give a link. The sign is flipped when
    // the target is the total-field point.
    if (target_total == side.total(source_field, sc, *source)) return;
    out.push_back({c, cell_of(r), target_total ? -signed_factor : signed_factor, *source, sc, target_field,
                   source_field});
  };
  for (std::size_t z = box[2].first; z < box[2].second; ++z)
    for (std::size_t y = box[1].first; y < box[1].second; ++y)
      for (std::size_t x = box[0].first; x < box[0].second; ++x) {
        const Node r{x, y, z};
        for (std::uint8_t c = 0; c < 3; ++c) {
          // The cyclic pair (a, b) of c gives E_c from H_b at r and r - a, scaled by
          // inv_kappa/step along a, minus H_a at r and r - b along b. For c = x, a is y and b is
          // z.
          const std::size_t a = (c + 1) % 3, b = (c + 2) % 3;
          const auto ua = static_cast<std::uint8_t>(a), ub = static_cast<std::uint8_t>(b);
          if (e_coefficient[c][cell_of(r)] != 0) {
            const double fa = inv_kappa[a][r[a]] / grid.step(a), fb = inv_kappa[b][r[b]] / grid.step(b);
            link(Field::E, c, r, Field::H, ub, r, fa);
            link(Field::E, c, r, Field::H, ub, moved(r, a, -1), -fa);
            link(Field::E, c, r, Field::H, ua, r, -fb);
            link(Field::E, c, r, Field::H, ua, moved(r, b, -1), fb);
          }
          // H uses the half-node stretching and forward differences to r + a and r + b, with the
          // opposite overall sign to E, as dH/dt = -curl E.
          const double ga = inv_kappa_half[a][r[a]] / grid.step(a),
                       gb = inv_kappa_half[b][r[b]] / grid.step(b);
          link(Field::H, c, r, Field::E, ub, moved(r, a, +1), -ga);
          link(Field::H, c, r, Field::E, ub, r, ga);
          link(Field::H, c, r, Field::E, ua, moved(r, b, +1), gb);
          link(Field::H, c, r, Field::E, ua, r, -gb);
        }
      }
  return out;
}

bool Simulation::uniform(const std::vector<sources::SurfaceLink>& links, double eps) const {
  // Checks the E point of each link, meaning the target of an E link or the source of an H link.
  // Every such point must have a coefficient within a relative 1e-12 of dt/eps, a multiplier of
  // exactly 1, and no media entry. The negated test refuses NaN coefficients.
  const double x = dt / eps;
  for (const auto& l : links) {
    std::uint8_t c = l.target_component;
    std::size_t cell = l.target_cell;
    if (l.target_field != Field::E) {
      c = l.source_component;
      cell = l.source_node[0] + grid.nx * (l.source_node[1] + grid.ny * l.source_node[2]);
    }
    // Splits the cell index for multiplier.at. With nx = 4, ny = 3 and cell 17, this gives i = 1,
    // j = 1, k = 1.
    const std::size_t i = cell % grid.nx, j = cell / grid.nx % grid.ny, k = cell / (grid.nx * grid.ny);
    if (!(std::abs(e_coefficient[c][cell] - x) <= 1e-12 * x) || multiplier.at(c, i, j, k) != 1.0 ||
        media.covered.contains({c, cell}))
      return false;
  }
  return true;
}

// Makes one pass per field: it sums coefficient times the incident phasor for each target
// (component, cell), drops exact zeros, and keeps a set only if it has entries. The result
// therefore holds zero to two sets, E before H. The map makes each set strictly ascending, which
// lets apply_currents run it in chunks.
std::vector<sources::Applied> Simulation::phasor_surface(const std::vector<sources::SurfaceLink>& links,
                                                         const Incident& e_value, const Incident& h_value,
                                                         const Waveform& waveform) const {
  std::vector<sources::Applied> out;
  for (const Field pass : {Field::E, Field::H}) {
    std::map<std::pair<std::uint8_t, std::size_t>, Complex> totals;
    for (const auto& l : links) {
      if (l.target_field != pass) continue;
      const Complex value = l.source_field == Field::H ? h_value(l.source_component, l.source_node)
                                                       : e_value(l.source_component, l.source_node);
      totals[{l.target_component, l.target_cell}] += l.coefficient * value;
    }
    sources::Applied applied{waveform, {}, pass};
    for (const auto& [key, total] : totals)
      if (total.real() != 0 || total.imag() != 0) applied.entries.push_back({key.first, key.second, total});
    if (!applied.entries.empty()) out.push_back(std::move(applied));
  }
  return out;
}

// Requires CPML ends along l, with plane m and m + 1 clear of both layers. For N = 100 and layers
// of 10 cells, m may run from 11 to 88.
Status Simulation::check_launch_plane(std::size_t l, std::size_t m, std::string_view name,
                                      std::string_view owner) const {
  const std::string axis = fdfd::three::debug(static_cast<fdfd::three::Axis>(l));
  const auto* ends = std::get_if<Boundary::Cpml>(&boundaries[l].kind);
  if (ends == nullptr)
    return std::unexpected(invalid(fmt::format("{} normal to {} needs ends along it, not periodic ones", name, axis)));
  const std::size_t nl = grid.count(l);
  // low + 1 <= m and m + high + 2 <= N, without wrapping.
  if (m < 1 || m - 1 < ends->low || nl < 2 || ends->high > nl - 2 || m > nl - 2 - ends->high)
    return std::unexpected(invalid(fmt::format(
        "{} plane {} and the next must be clear of the CPMLs ({} and {} cells) and the ends of {} cells along {}",
        owner, m, ends->low, ends->high, nl, axis)));
  return {};
}

Status Simulation::add_mode_source(const fdfd::three::ports::PortMode3d& mode, fdfd::ports::Direction direction,
                                   const Waveform& waveform) {
  if (twin) return std::unexpected(invalid("a mode source needs real fields: with a Bloch phase, launch a Current "
                                           "with it instead"));
  const std::size_t l = fdfd::three::index(mode.normal);
  const std::size_t t1 = (l + 1) % 3, t2 = (l + 2) % 3;
  // The mode's extents must equal the transverse cell counts, and its step must equal the grid
  // step along the normal exactly.
  if (mode.extent[0] != grid.count(t1) || mode.extent[1] != grid.count(t2) ||
      mode.step != grid.step(l))
    return std::unexpected(invalid("the mode's plane must be this grid's: solve it with FDFD on the same grid"));
  QUARNELITE_RETURN_IF_ERROR(check_launch_plane(l, mode.plane, "a mode source", "the mode's"));
  const std::size_t m = mode.plane, nl = grid.count(l);
  // k serves two purposes: it divides the curl in h_value, and a mode solved at a different k0 is
  // refused.
  const auto k = carrier_wavenumber(waveform, mode.k0, "the mode");
  if (!k) return std::unexpected(k.error());

  std::array<std::pair<std::size_t, std::size_t>, 3> box{};
  box[t1] = {0, grid.count(t1)};
  box[t2] = {0, grid.count(t2)};
  // Along the normal, the box spans m - 1 to m + 2, clamped to the grid, which covers every pair
  // that straddles the plane.
  box[l] = {m - 1, std::min(m + 3, nl)};
  const auto found = links(box, sources::Side{sources::PlaneSide{mode.normal, m, direction}});

  const bool backward = direction == fdfd::ports::Direction::Backward;
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  const auto e_value = [&](std::uint8_t c, const Node& node) {
    return mode.value_at(static_cast<Axis>(c), node, backward);
  };
  // E of the wave one node further along a; zero beyond a wall.
  const auto e_next = [&](std::uint8_t c, Node node, std::size_t a) -> Complex {
    if (node[a] + 1 >= n[a]) {
      if (!std::holds_alternative<Boundary::Bloch>(boundaries[a].kind)) return {0.0, 0.0};
      node[a] = 0;
    } else {
      ++node[a];
    }
    return e_value(c, node);
  };
  // H is the mode's E put through the same discrete curl that links uses for H terms, divided by i
  // k with the leapfrog k. On the grid this gives -i k H = -curl E.
  const auto h_value = [&](std::uint8_t c, const Node& node) {
    const std::size_t a = (c + 1) % 3, b = (c + 2) % 3;
    const auto ua = static_cast<std::uint8_t>(a), ub = static_cast<std::uint8_t>(b);
    const double ga = inv_kappa_half[a][node[a]] / grid.step(a),
                 gb = inv_kappa_half[b][node[b]] / grid.step(b);
    const Complex curl = ga * (e_next(ub, node, a) - e_value(ub, node)) - gb * (e_next(ua, node, b) - e_value(ua, node));
    return curl / Complex{0.0, *k};
  };
  // The sets are appended directly because a twin was refused above, so push_current would add
  // nothing more.
  for (auto& applied : phasor_surface(found, e_value, h_value, waveform)) currents.push_back(std::move(applied));
  return {};
}

}  // namespace quarnelite::fdtd
