/*
 * Builds and runs a one-dimensional auxiliary line that feeds a plane wave into a
 * total-field/scattered-field box. make validates the direction, permittivity, box faces and
 * polarization, then sizes the line from the box's projection. It puts absorbing layers at both
 * ends, places a current drive just below the box, and turns each surface link into a Correction
 * indexed by its projected position. During a run, step_e and step_h advance the line's own E and
 * H. correct subtracts each link's incident contribution from the grid fields, in tasks that never
 * share a target cell. add_plane_wave refuses simulations with a twin and stores the run.
 */
#include "fdtd/plane_wave.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "format/number.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "fdtd/simulation.hpp"

namespace quarnelite::fdtd {

namespace sources {

namespace {

using Wide = __int128;

// Euclid on magnitudes, where |i64::MIN| fits.
std::uint64_t gcd(std::uint64_t a, std::uint64_t b) {
  // gcd(x, 0) is x and gcd(0, 0) is 0, which make uses to detect an all-zero direction.
  while (b != 0) {
    const std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

std::uint64_t magnitude(std::int64_t x) {
  // The negation is done in unsigned arithmetic: for i64::MIN it yields 2^63, which signed
  // negation could not hold.
  return x < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

std::string wide_text(Wide x) {
  if (x == 0) return "0";
  std::string digits;
  const bool negative = x < 0;
  while (x != 0) {
    // For negative x the remainder is zero or negative, so the digit takes its absolute value.
    // Because x itself is never negated, the most negative 128-bit value prints correctly.
    const int d = static_cast<int>(x % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
    x /= 10;
  }
  return negative ? "-" + digits : digits;
}

std::string list(const std::array<double, 3>& v) {
  return fmt::format("[{}, {}, {}]", format::debug(v[0]), format::debug(v[1]), format::debug(v[2]));
}

std::string list(const std::array<std::int64_t, 3>& v) { return fmt::format("[{}, {}, {}]", v[0], v[1], v[2]); }

// Doubled position of a Yee point along j: half a step off the nodes adds 1.
Wide half_position(Field field, std::size_t component, std::size_t node, std::size_t j) {
  // Example: E_x at node 3 has doubled position 7 along x and 6 along y, while H_x at node 3 has 7
  // along y.
  const bool half = field == Field::E ? j == component : j != component;
  return Wide{2} * static_cast<Wide>(node) + (half ? 1 : 0);
}

// Sorts the corrections by target, keeping each target's own order, and
// returns task bounds of about 4096 corrections each that never split a target.
std::vector<std::size_t> tasks(std::vector<PlaneWaveRun::Correction>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.target_component != b.target_component ? a.target_component < b.target_component
                                                    : a.target_cell < b.target_cell;
  });
  const auto same = [&](std::size_t i) {
    return list[i].target_component == list[i - 1].target_component &&
           list[i].target_cell == list[i - 1].target_cell;
  };
  std::vector<std::size_t> bounds{0};
  // Example: with 10000 entries and one target spanning entries 4094 to 4099, the first bound
  // moves to 4100 and the next candidate is 8196. An empty list gives bounds {0, 0}.
  for (std::size_t i = 4096; i < list.size(); i += 4096) {
    while (i < list.size() && same(i)) ++i;
    if (i < list.size()) bounds.push_back(i);
  }
  bounds.push_back(list.size());
  return bounds;
}

}  // namespace

Result<PlaneWaveRun> PlaneWaveRun::make(const Simulation& sim, const PlaneWave& wave) {
  const auto& grid = sim.grid;
  // 1. The reduced direction.
  const std::uint64_t g =
      gcd(gcd(magnitude(wave.direction[0]), magnitude(wave.direction[1])), magnitude(wave.direction[2]));
  // g is zero only when all three components are zero.
  if (g == 0) return std::unexpected(invalid("a plane wave's direction can't be zero"));
  std::array<std::int64_t, 3> m{};
  std::array<Wide, 3> mw{};
  for (std::size_t j = 0; j < 3; ++j) {
    mw[j] = static_cast<Wide>(wave.direction[j]) / static_cast<Wide>(g);
    // Only i64::MIN over 1 leaves the range; the size check refuses it below.
    m[j] = mw[j] > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                             : static_cast<std::int64_t>(mw[j]);
  }
  // 2.
  if (!(std::isfinite(wave.eps) && wave.eps > 0))
    return std::unexpected(
        invalid(fmt::format("the background's permittivity must be positive, got {}", format::shortest(wave.eps))));
  // 3. Faces.
  std::array<bool, 3> active{};
  for (std::size_t j = 0; j < 3; ++j) {
    const std::size_t n = grid.count(j), lo = wave.low[j], hi = wave.high[j];
    const auto axis = fdfd::three::debug(static_cast<fdfd::three::Axis>(j));
    // Only a CPML axis gets box faces. Along any other boundary kind the box must span the grid
    // and the wave must not travel.
    if (const auto* ends = std::get_if<Boundary::Cpml>(&sim.boundaries[j].kind)) {
      // cl + 1 <= low < high and high + ch + 1 <= N, without wrapping.
      if (lo < 1 || lo - 1 < ends->low || lo >= hi || n < 1 || ends->high > n - 1 || hi > n - 1 - ends->high)
        return std::unexpected(invalid(fmt::format(
            "along {} the box's faces, nodes {} and {}, must be in order and a cell clear of the CPMLs ({} and {} "
            "cells) and the ends of {} cells",
            axis, lo, hi, ends->low, ends->high, n)));
      active[j] = true;
    } else if (lo != 0 || hi != n || mw[j] != 0) {
      return std::unexpected(invalid(fmt::format(
          "along the periodic {} the box must be whole (0 to {}) and the direction zero, got {} to {} and {}", axis, n,
          lo, hi, wide_text(mw[j]))));
    }
  }
  // The line's extent, in 128 bits so that nothing wraps; then the line must
  // fit i64 projections and no more memory than the grid's own arrays.
  Wide s_min = 0, s_max = 0, reach = 0, span = 0;
  for (std::size_t j = 0; j < 3; ++j) {
    const Wide mag = mw[j] < 0 ? -mw[j] : mw[j];
    reach = std::max(reach, mag);
    if (!active[j]) continue;
    // Doubled positions 2 low - 2 to 2 high + 2 cover the nodes from one before the low face to
    // one past the high face. Summing the per-axis minima and maxima bounds s over that box.
    const Wide a = mw[j] * (Wide{2} * static_cast<Wide>(wave.low[j]) - 2),
               b = mw[j] * (Wide{2} * static_cast<Wide>(wave.high[j]) + 2);
    s_min += std::min(a, b);
    s_max += std::max(a, b);
    // span bounds |s| at any node of the active axes; it feeds only the int64 range test.
    span += mag * (Wide{2} * static_cast<Wide>(grid.count(j)) + 2);
  }
  // The subtracted amount 209 reach + 4 + reach % 2 is always even, so start keeps the parity of
  // s_min.
  const Wide start_w = s_min - 209 * reach - 4 - reach % 2;
  // points = s_max - s_min + 414 reach + 5 + reach % 2. Example: m = (1, 0, 0) with a box from 10
  // to 20 gives s_min 18, s_max 42, start -196 and 444 points.
  const Wide points = s_max + 205 * reach - start_w + 1;
  const Wide limit = static_cast<Wide>(grid.cells()) + (Wide{1} << 20);
  if (points > limit || span + 420 * reach + 8 > std::numeric_limits<std::int64_t>::max())
    return std::unexpected(invalid(fmt::format("the direction {} is too large: its auxiliary line would need {} points",
                                               list(wave.direction), wide_text(points))));
  const std::size_t mm = static_cast<std::size_t>(reach), length = static_cast<std::size_t>(points);
  // 4. Polarization across the direction.
  const std::array<double, 3> d{grid.dx, grid.dy, grid.dz};
  std::array<double, 3> v{};
  // The fields depend on position through s = Σ m_j x_j · 2/d_j, so the physical wave vector
  // points along m_j / d_j. With equal steps this is m itself.
  for (std::size_t j = 0; j < 3; ++j) v[j] = static_cast<double>(m[j]) / d[j];
  const double vn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const std::array<double, 3> u{v[0] / vn, v[1] / vn, v[2] / vn};
  const auto& p = wave.polarization;
  const double along = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
  std::array<double, 3> pol{p[0] - along * u[0], p[1] - along * u[1], p[2] - along * u[2]};
  const double size = std::sqrt(pol[0] * pol[0] + pol[1] * pol[1] + pol[2] * pol[2]);
  if (!(std::isfinite(size) && size > 1e-12))
    return std::unexpected(
        invalid(fmt::format("the polarization {} has nothing across the direction {}", list(p), list(m))));
  for (double& c : pol) c /= size;
  // 5, 6. The box's links on a uniform medium.
  std::array<std::pair<std::size_t, std::size_t>, 3> box{};
  for (std::size_t j = 0; j < 3; ++j)
    // high + 2 may pass a wall's end by one node, where nothing exists.
    box[j] = active[j] ? std::pair{wave.low[j] - 1, std::min(wave.high[j] + 2, grid.count(j))}
                       : std::pair{std::size_t{0}, grid.count(j)};
  const auto found = sim.links(box, Side{BoxSide{active, wave.low, wave.high}});
  if (!sim.uniform(found, wave.eps))
    return std::unexpected(invalid(fmt::format(
        "the medium on the box's surface must be uniform, with the permittivity {} and no conductivity",
        format::shortest(wave.eps))));

  PlaneWaveRun run{wave.waveform};
  run.direction = m;
  run.spacing = d;
  run.start = static_cast<std::int64_t>(start_w);
  run.reach = mm;
  for (std::size_t c = 0; c < 3; ++c) {
    run.e[c].assign(length, 0.0);
    run.h[c].assign(length, 0.0);
  }
  const double dt = sim.dt, eps = wave.eps;
  run.e_decay.assign(length, 1.0);
  // Outside the layers the line uses the lossless coefficients dt/eps for E and dt for H.
  run.e_gain.assign(length, dt / eps);
  run.h_decay.assign(length, 1.0);
  run.h_gain.assign(length, dt);
  // Two cubic absorbing layers of 201 M points, nominally 200 M units of s thick.
  const double thick = 200.0 * static_cast<double>(mm);
  const double sigma_max = 50 * std::sqrt(eps) / (thick / (2 * vn));
  const auto s_max_i = static_cast<std::int64_t>(s_max);
  for (std::size_t i = 0; i < length; ++i) {
    double depth = 0;
    const std::int64_t s = run.start + static_cast<std::int64_t>(i);
    // Example with reach 1: indices 0 to 200 form the low layer, with depth 201 down to 1, and x
    // is capped at 1 at index 0. The high layer begins 4 reach past s_max, so the drive and the
    // box lie in the lossless middle.
    if (i < 201 * mm)
      depth = static_cast<double>(201 * mm - i);
    else if (s > s_max_i + 4 * static_cast<std::int64_t>(mm))
      depth = static_cast<double>(s - s_max_i - 4 * static_cast<std::int64_t>(mm));
    if (depth == 0) continue;
    const double x = std::min(depth / thick, 1.0);
    // E and H share the same t, growing as the cube of depth, so the layer's impedance matches the
    // lossless line.
    const double t = sigma_max * x * x * x * dt / (2 * eps);
    run.e_decay[i] = (1 - t) / (1 + t);
    run.e_gain[i] = (dt / eps) / (1 + t);
    run.h_decay[i] = (1 - t) / (1 + t);
    run.h_gain[i] = dt / (1 + t);
  }
  // A current sheet of -2 sqrt(eps) e radiates E = e to each side; the low
  // layer absorbs the backward half. Odd parity straddles the E point.
  const auto s_min_i = static_cast<std::int64_t>(s_min), mi = static_cast<std::int64_t>(mm);
  for (std::uint8_t c = 0; c < 3; ++c) {
    if (pol[c] == 0) continue;
    const double a = -2 * std::sqrt(eps) * vn * pol[c];
    // base - 4 = 205 reach + reach % 2, which lies past the low layer's 201 reach points. It maps
    // to s = s_min - 4 reach - 4, which has the parity of s_min.
    const std::int64_t base = s_min_i - 4 * mi - run.start;
    // An E_c point has s ≡ m_c (mod 2), since only the c axis is half a step off. With matching
    // parity the drive sits on one point; otherwise it is split between the E_c points one unit to
    // either side.
    if ((s_min_i - m[c]) % 2 == 0) {
      run.drive.push_back({c, static_cast<std::size_t>(base - 4), a});
    } else {
      run.drive.push_back({c, static_cast<std::size_t>(base - 5), a / 2});
      run.drive.push_back({c, static_cast<std::size_t>(base - 3), a / 2});
    }
  }
  for (const auto& link : found) {
    Wide s = 0;
    for (std::size_t j = 0; j < 3; ++j)
      if (m[j] != 0) s += mw[j] * half_position(link.source_field, link.source_component, link.source_node[j], j);
    const Wide index = s - start_w;
    // Link points project near s_min..s_max, well inside the margins, so this panic fires only if
    // that internal invariant breaks.
    if (index < 0 || index >= points) panic("a box link projects outside its plane wave's line");
    const Correction entry{link.target_cell, static_cast<std::size_t>(index), link.coefficient,
                           link.target_component, link.source_component};
    (link.target_field == Field::E ? run.e_corrections : run.h_corrections).push_back(entry);
  }
  // tasks also sorts both lists in place, so their order is no longer the plain link order.
  run.e_tasks = tasks(run.e_corrections);
  run.h_tasks = tasks(run.h_corrections);
  return run;
}

void PlaneWaveRun::correct(Field field, std::array<std::vector<double>, 3>& fields,
                           const std::array<std::vector<double>, 3>& e_coefficient, double dt) const {
  const bool is_e = field == Field::E;
  const auto& bounds = is_e ? e_tasks : h_tasks;
  // bounds.back() is the list size, so an empty list returns without calling the pool.
  if (bounds.back() == 0) return;
  // Captures two pointers: std::function keeps them without allocating.
  struct Task {
    const PlaneWaveRun* run;
    std::array<std::vector<double>, 3>* fields;
    const std::array<std::vector<double>, 3>* e_coefficient;
    double dt;
    bool is_e;
  } task{this, &fields, &e_coefficient, dt, is_e};
  // Each task writes only its own target cells, because no target spans two tasks, so threads
  // never write the same element.
  pool::for_each(bounds.size() - 1, [&task, &bounds](std::size_t t) {
    auto& out = *task.fields;
    const PlaneWaveRun& run = *task.run;
    if (task.is_e) {
      const auto& ec = *task.e_coefficient;
      for (std::size_t i = bounds[t]; i < bounds[t + 1]; ++i) {
        const Correction& c = run.e_corrections[i];
        // An E target takes auxiliary H at the link's projected index, scaled by the grid's own E
        // update coefficient at that cell.
        out[c.target_component][c.target_cell] -=
            c.coefficient * ec[c.target_component][c.target_cell] * run.h[c.source_component][c.index];
      }
    } else {
      for (std::size_t i = bounds[t]; i < bounds[t + 1]; ++i) {
        const Correction& c = run.h_corrections[i];
        // H targets use dt directly, with no per-cell coefficient.
        out[c.target_component][c.target_cell] -= c.coefficient * task.dt * run.e[c.source_component][c.index];
      }
    }
  });
}

namespace {

// (F[i + m] - F[i - m]) / d, 0 when m = 0.
inline double difference(const std::vector<double>& f, std::size_t i, std::int64_t m, double d) {
  // Along an axis with m = 0 the fields don't vary, so the derivative is zero and nothing is read.
  if (m == 0) return 0.0;
  const auto ii = static_cast<std::int64_t>(i);
  // Half a step along the axis changes s by m, so i ± m are the two Yee neighbours one full step d
  // apart.
  return (f[static_cast<std::size_t>(ii + m)] - f[static_cast<std::size_t>(ii - m)]) / d;
}

}  // namespace

void PlaneWaveRun::step_e(double t) {
  const std::size_t length = e_decay.size();
  for (std::size_t c = 0; c < 3; ++c) {
    const std::size_t a = (c + 1) % 3, b = (c + 2) % 3;
    // Indices within reach of either end are never updated, so difference stays inside the
    // vectors. Those points keep their initial zero.
    for (std::size_t i = reach; i + reach < length; ++i)
      e[c][i] = e_decay[i] * e[c][i] + e_gain[i] * (difference(h[b], i, direction[a], spacing[a]) -
                                                    difference(h[a], i, direction[b], spacing[b]));
  }
  const double w = waveform.at(t);
  // The drive is applied after the curl update and scaled by that point's e_gain, the way a
  // current density enters. It uses the waveform at the caller's time t.
  for (const auto& entry : drive) e[entry.component][entry.index] -= entry.amplitude * e_gain[entry.index] * w;
}

void PlaneWaveRun::step_h() {
  const std::size_t length = h_decay.size();
  for (std::size_t c = 0; c < 3; ++c) {
    const std::size_t a = (c + 1) % 3, b = (c + 2) % 3;
    // This is the same stencil as step_e, with the curl's sign reversed and no source.
    for (std::size_t i = reach; i + reach < length; ++i)
      h[c][i] = h_decay[i] * h[c][i] - h_gain[i] * (difference(e[b], i, direction[a], spacing[a]) -
                                                    difference(e[a], i, direction[b], spacing[b]));
  }
}

}  // namespace sources

Result<std::size_t> Simulation::add_plane_wave(const sources::PlaneWave& wave) {
  if (twin)
    return std::unexpected(
        invalid("a plane wave needs real fields: with a Bloch phase, launch a Current with it instead"));
  auto run = sources::PlaneWaveRun::make(*this, wave);
  if (!run) return std::unexpected(run.error());
  // The returned value is this run's index in plane_waves at the time it is added.
  plane_waves.push_back(std::move(*run));
  return plane_waves.size() - 1;
}

}  // namespace quarnelite::fdtd
