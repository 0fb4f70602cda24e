// Tasks of the blocked kernel: slicing a phase, the wavefront body.
#include "fdtd/kernel/task.hpp"

#include <algorithm>

#include "fdtd/kernel/row.hpp"
#include "isa/isa.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::kernel::blocked {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

std::span<double> cut(std::span<double> all, std::size_t offset, std::size_t count) {
  expect(offset <= all.size() && count <= all.size() - offset, "a blocked task's slice does not fit");
  return all.subspan(offset, count);
}

std::span<double> cut(std::vector<double>& all, std::size_t offset, std::size_t count) {
  return cut(std::span<double>(all), offset, count);
}

// The rows [lo, hi) a segment updates at step offset d in one pass. A tile
// gives up one more row at each inner edge per step: its E pass starts a row
// above its H pass at a lower inner edge, since that row needs H of the row
// below it. At an upper inner edge the first step still reaches the last row
// (its H reads only the old E of the row above, which no tile writes), so the
// seam around boundary W is left E of W alone after one step.
Range rows_at(const Segment& segment, std::size_t d, bool e_pass, std::size_t j) {
  if (const auto* tile = std::get_if<Segment::Tile>(&segment.kind)) {
    const std::size_t lo = tile->lo == 0 ? 0 : tile->lo + d + (e_pass ? 1 : 0);
    const std::size_t hi = tile->hi == j ? j : (tile->hi > d ? tile->hi - d : 0);
    return {lo, std::max(lo, hi)};
  }
  const auto& seam = std::get<Segment::Seam>(segment.kind);
  expect(seam.row >= d, "a seam reaches below the first row");
  return {seam.row - d, seam.row + d + (e_pass ? 1 : 0)};
}

// One pass (H from E, or E from H) over rows [rows.first, rows.second) of
// plane v at step g of the call.
[[gnu::always_inline]] inline void pass(const Context& c, Task& t, bool e_pass, std::size_t v, std::size_t g,
                                        Range rows) {
  const std::size_t nx = c.nx;
  const Stencil& stencil = e_pass ? c.e_stencil : c.h_stencil;
  std::array<Slices, 3>& target = e_pass ? t.e : t.h;
  const std::array<Slices, 3>& source = e_pass ? t.h : t.e;
  const Field field = e_pass ? Field::E : Field::H;
  const bool forward = stencil.forward;
  const auto x_link = stencil.links[0][forward ? nx - 1 : 0];
  const double* zero = stencil.zero_row.data();
  const std::span<const Injection> injections = c.injections[g];
  const std::size_t tap_count = c.taps.size();
  if (rows.first >= rows.second) return;

  // The plane's rows of both fields, checked once for the whole range.
  std::array<double*, 3> target_plane, source_plane;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t first = (rows.first - t.lo) * nx, length = (rows.second - rows.first) * nx;
    target_plane[k] = cut(target[k].at(v), first, length).data() - first;
    source_plane[k] = cut(source[k].at(v), first, length).data() - first;
  }
  for (std::size_t y = rows.first; y < rows.second; ++y) {
    const std::size_t i = y - t.lo;
    const auto out = [&](std::size_t k) { return target_plane[k] + i * nx; };
    const auto in = [&](std::size_t k) { return static_cast<const double*>(source_plane[k] + i * nx); };
    const auto along = [&](std::size_t component, std::size_t axis) {
      return row_of(source[component], stencil, i, v, nx, axis, axis == 1 ? y : v).data();
    };
    const Row r{in(0),  in(1),  in(2),  along(0, 1), along(2, 1), along(0, 2), along(1, 2), out(0), out(1),
                out(2), stencil.factors[0].data(), stencil.factors[1][y], stencil.factors[2][v], x_link};
    const std::size_t row = y + c.ny * v, flat = row * nx;
    if (e_pass) {
      // The factored multiplier, read as the row-parallel kernel reads it.
      const auto m = c.multiplier.rows(y, v, c.unit_x, zero);
      e_row(r, nx, m[0], m[1], m[2], c.e_coefficient[0].data() + flat, c.e_coefficient[1].data() + flat,
            c.e_coefficient[2].data() + flat);
    } else {
      h_row(r, nx, c.dt);
    }

    for (std::size_t k = 0; k < c.slabs.size(); ++k) {
      const Slab::Rows& s = c.slabs[k];
      if (s.field != field) continue;
      double* corrected = out(s.component);
      const double* self = in(s.source);
      const double* coefficient = c.e_coefficient[s.component].data() + flat;
      if (s.axis == 0) {
        double* psi = cut(t.psi[k][v], i * s.count, s.count).data();
        x_slab_row(psi, corrected + s.start, self + s.start, coefficient + s.start, s.b.data(), s.a.data(),
                   stencil.links[0], s.start, s.count, s.step, s.sign, forward, e_pass, c.dt);
        continue;
      }
      const std::size_t node = s.axis == 1 ? y : v;
      if (node < s.start || node >= s.start + s.count) continue;
      const std::size_t p = node - s.start;
      // A y slab's slices begin at the task's first row inside the slab.
      double* psi = s.axis == 1 ? cut(t.psi[k][v], (y - std::max(t.lo, s.start)) * nx, nx).data()
                                : cut(t.psi[k][p], i * nx, nx).data();
      slab_row({psi, corrected, self, along(s.source, s.axis), coefficient, s.b[p], s.a[p], s.step, s.sign}, nx,
               forward, e_pass, c.dt);
    }

    // This row's entries of the step's row-sorted list, in list order.
    auto it = std::lower_bound(injections.begin(), injections.end(), row,
                               [](const Injection& a, std::size_t r) { return a.row < r; });
    for (; it != injections.end() && it->row == row; ++it) {
      if (it->field != field) continue;
      expect(it->component < 3 && it->cell >= flat && it->cell - flat < nx, "an injection lies outside its row");
      double& value = out(it->component)[it->cell - flat];
      if (e_pass)
        value -= c.e_coefficient[it->component][it->cell] * it->amount;
      else
        value -= it->amount;
    }

    for (std::size_t k : t.taps) {
      const Tap& tap = c.taps[k];
      if (tap.field != field || y < tap.y.first || y >= tap.y.second || v < tap.z.first || v >= tap.z.second ||
          tap.x.second <= tap.x.first)
        continue;
      const std::size_t bx = tap.x.second - tap.x.first;
      const Slices& slot = t.captured[(g - t.first_step) * tap_count + k];
      const std::span<double> to = cut(slot[v - tap.z.first], (y - std::max(t.lo, tap.y.first)) * bx, bx);
      std::copy_n(out(tap.component) + tap.x.first, bx, to.data());
    }
  }
}

using Pass = void(const Context&, Task&, bool, std::size_t, std::size_t, Range);
void pass_v2(const Context& c, Task& t, bool e_pass, std::size_t v, std::size_t g, Range rows) {
  pass(c, t, e_pass, v, g, rows);
}
[[QUARNELITE_ISA_V3]] void pass_v3(const Context& c, Task& t, bool e_pass, std::size_t v, std::size_t g, Range rows) {
  pass(c, t, e_pass, v, g, rows);
}
[[QUARNELITE_ISA_V4]] void pass_v4(const Context& c, Task& t, bool e_pass, std::size_t v, std::size_t g, Range rows) {
  pass(c, t, e_pass, v, g, rows);
}
constexpr isa::Variants<Pass> pass_variants{pass_v2, pass_v3, pass_v4};

}  // namespace

std::span<const double> row_of(const Slices& slices, const Stencil& stencil, std::size_t row, std::size_t plane,
                               std::size_t nx, std::size_t axis, std::size_t coordinate) {
  const auto& link = stencil.links[axis][coordinate];
  if (!link) return stencil.zero_row;
  if (axis == 1) {
    const auto shift = *link / static_cast<std::ptrdiff_t>(nx);
    expect(shift >= 0 || row >= static_cast<std::size_t>(-shift), "a blocked task's neighbour row is not its own");
    return cut(slices.at(plane), (row + static_cast<std::size_t>(shift)) * nx, nx);
  }
  const std::size_t other = *link > 0 ? plane + 1 : *link < 0 ? plane - 1 : plane;
  expect(other < slices.size(), "a blocked task's neighbour plane is outside the grid");
  return cut(slices[other], row * nx, nx);
}

void run(const Context& c, Task& t) {
  std::size_t steps = 0;
  for (const Segment& s : t.segments) steps += chunk_of(s).steps;
  if (steps == 0) return;
  const std::size_t s0 = chunk_of(t.segments.front()).start;
  const auto pass = pass_variants();
  // Diagonal j holds the pairs (plane j - 1 - k, step s0 + k): a plane's H at
  // step g reads E of the next plane at step g - 1, which an earlier pair of
  // the same diagonal finished; its E reads H of the plane before at step g,
  // finished on an earlier diagonal.
  for (std::size_t j = 1; j < c.nz + steps; ++j) {
    for (std::size_t k = 0; k < std::min(j, steps); ++k) {
      const std::size_t v = j - 1 - k;
      if (v >= c.nz) continue;
      const std::size_t g = s0 + k;
      const auto segment = std::find_if(t.segments.begin(), t.segments.end(), [&](const Segment& s) {
        const Chunk& chunk = chunk_of(s);
        return chunk.start + chunk.steps > g;
      });
      expect(segment != t.segments.end(), "a blocked task's step lies past its segments");
      const std::size_t d = g - chunk_of(*segment).start;
      pass(c, t, false, v, g, rows_at(*segment, d, false, c.ny));
      pass(c, t, true, v, g, rows_at(*segment, d, true, c.ny));
    }
  }
}

void phase(const Context& c, const std::vector<Description>& descriptions, std::size_t first, std::size_t end) {
  const std::size_t nx = c.nx, ny = c.ny, nz = c.nz, plane = nx * ny;
  expect(first <= end && end <= c.injections.size(), "a phase's steps lie outside the call");
  std::vector<Range> owned;
  std::size_t previous = 0;
  for (const Description& d : descriptions) {
    expect(previous <= d.lo && d.lo <= d.hi && d.hi <= ny, "a phase's rows are not disjoint and ascending");
    previous = d.hi;
    owned.emplace_back(d.lo, d.hi);
  }
  std::vector<std::vector<Range>> slab_rows, tap_rows;
  for (const Slab::Rows& s : c.slabs) slab_rows.push_back(clipped(owned, s.start, s.count));
  for (const Tap& tap : c.taps) tap_rows.push_back(clipped(owned, tap.y.first, tap.y.second - tap.y.first));
  // Each task cuts its own slices, in parallel with the others: at one step
  // a call, cutting every plane serially was a measurable share of the step.
  const auto build = [&](std::size_t i) {
    Task t;
    t.segments = descriptions[i].segments;
    t.lo = owned[i].first;
    t.hi = owned[i].second;
    t.first_step = first;
    // Each plane of each component, cut into the task's rows (E one row more).
    const std::size_t e_rows = std::min(t.hi + 1, ny) - t.lo, h_rows = t.hi - t.lo;
    for (std::size_t k = 0; k < 3; ++k) {
      t.e[k].reserve(nz);
      t.h[k].reserve(nz);
      for (std::size_t v = 0; v < nz; ++v) {
        t.e[k].push_back(cut(c.e[k], v * plane + t.lo * nx, e_rows * nx));
        t.h[k].push_back(cut(c.h[k], v * plane + t.lo * nx, h_rows * nx));
      }
    }
    // psi is laid out like a field over the slab's box.
    t.psi.reserve(c.slabs.size());
    for (std::size_t k = 0; k < c.slabs.size(); ++k) {
      const Slab::Rows& s = c.slabs[k];
      Slices& slices = t.psi.emplace_back();
      if (s.axis == 0) {
        for (std::size_t v = 0; v < nz; ++v)
          slices.push_back(cut(s.psi, v * ny * s.count + t.lo * s.count, (t.hi - t.lo) * s.count));
      } else if (s.axis == 1) {
        const auto [lo, hi] = slab_rows[k][i];
        for (std::size_t v = 0; v < nz; ++v) slices.push_back(cut(s.psi, (v * s.count + lo) * nx, (hi - lo) * nx));
      } else {
        for (std::size_t q = 0; q < s.count; ++q)
          slices.push_back(cut(s.psi, q * plane + t.lo * nx, (t.hi - t.lo) * nx));
      }
    }
    // The capture buffer of the phase's steps: per step C values, per tap its
    // cells (z, y, x), each tap plane cut by the owned rows inside the tap.
    if (!c.taps.empty()) {
      const std::size_t count = c.taps.size();
      t.captured.resize((end - first) * count);
      for (std::size_t g = first; g < end; ++g) {
        std::size_t offset = g * c.tap_cells;
        for (std::size_t k = 0; k < count; ++k) {
          const Tap& tap = c.taps[k];
          const std::size_t cells = tap.cells();
          if (cells == 0) continue;
          const std::size_t bx = tap.x.second - tap.x.first, by = tap.y.second - tap.y.first;
          const auto [lo, hi] = tap_rows[k][i];
          for (std::size_t z = tap.z.first; z < tap.z.second; ++z)
            t.captured[(g - first) * count + k].push_back(
                cut(c.captured, offset + ((z - tap.z.first) * by + lo) * bx, (hi - lo) * bx));
          offset += cells;
        }
      }
      for (std::size_t k = 0; k < count; ++k)
        if (c.taps[k].y.first < t.hi && t.lo < c.taps[k].y.second) t.taps.push_back(k);
    }
    return t;
  };
  pool::for_each(descriptions.size(), [&](std::size_t i) {
    Task task = build(i);
    run(c, task);
  });
}

void step_blocked(State& state, const Blocking& blocking, std::size_t count, const Extras& extras) {
  if (count == 0) return;
  const auto& grid = state.grid;
  expect(grid.nx > 0 && grid.ny > 0 && grid.nz > 0, "the blocked kernel needs cells");
  expect(blockable(grid, state.e_stencil, state.h_stencil), "the blocked kernel was given stencils it can't handle");
  expect(extras.injections.size() == count, "the blocked kernel needs one injection list per step");
  std::size_t cells = 0;
  for (const Tap& tap : extras.taps) cells += tap.cells();
  expect(extras.captured.size() == count * cells, "the capture buffer doesn't match the taps");
  Context c{grid.nx,          grid.ny,           grid.nz, state.dt, state.e,           state.h, state.multiplier,
            state.multiplier.unit_x(), state.e_coefficient, state.e_stencil, state.h_stencil, {},
            extras.injections, extras.taps, extras.captured, cells};
  for (Slab& slab : state.slabs) c.slabs.push_back(slab.rows(grid));
  for (const Phase& p : schedule(blocking, grid.ny, count)) phase(c, p.tasks, p.first, p.end);
}

}  // namespace quarnelite::fdtd::kernel::blocked
