// Tiling and schedules of the blocked kernel.
#include "fdtd/kernel/blocked.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "panic.hpp"

namespace quarnelite::fdtd::kernel::blocked {
namespace {

// True when each present link equals the expected stride, or is 0 on an axis of one cell
// (`single`); absent links always pass, so an empty list fits.
bool links_fit(const std::vector<std::optional<std::ptrdiff_t>>& links, std::ptrdiff_t stride, bool single) {
  for (const auto& link : links)
    if (link && *link != stride && !(single && *link == 0)) return false;
  return true;
}

// `s` is +1 for a forward stencil and -1 otherwise. y links are checked against s nx and z links
// against s nx ny; links[0] (x) is never looked at. For example, with nx = 10, ny = 4 and a
// backward stencil, every y link must be -10 and every z link -40.
bool fits(const fdfd::three::Grid3d& grid, const Stencil& stencil) {
  const std::ptrdiff_t s = stencil.forward ? 1 : -1;
  const auto nx = static_cast<std::ptrdiff_t>(grid.nx);
  const auto ny = static_cast<std::ptrdiff_t>(grid.ny);
  return links_fit(stencil.links[1], s * nx, grid.ny == 1) && links_fit(stencil.links[2], s * nx * ny, grid.nz == 1);
}

std::size_t end_of(const Chunk& c) { return c.start + c.steps; }

// A seam task: the rows [W - s - 1, W + s) around boundary W.
Description seam_task(std::size_t w, const Chunk& c) {
  // Checks that w - steps - 1 cannot wrap below zero. With w = 20 and steps = 3 the seam owns rows
  // [16, 23), which is 2 steps + 1 rows.
  expect(w >= c.steps + 1, "a seam reaches below the first row");
  return {{Segment{Segment::Seam{w, c}}}, w - c.steps - 1, w + c.steps};
}

// Skips a phase with no task; spans its tasks' first and last segments.
void push(std::vector<Phase>& phases, std::vector<Description> tasks) {
  if (tasks.empty()) return;
  // A phase's step range reaches from the earliest chunk start of any task's first segment to the
  // latest chunk end of any task's last segment. In the pipelined schedule a task may begin with
  // the previous chunk's seam, so `first` can fall one chunk behind its tiles.
  std::size_t first = std::numeric_limits<std::size_t>::max(), end = 0;
  for (const auto& t : tasks) {
    first = std::min(first, chunk_of(t.segments.front()).start);
    end = std::max(end, end_of(chunk_of(t.segments.back())));
  }
  phases.push_back({std::move(tasks), first, end});
}

}  // namespace

const Chunk& chunk_of(const Segment& s) {
  // Both variant alternatives carry a `chunk`, so one generic lambda serves both. The result
  // refers into `s`.
  return std::visit([](const auto& k) -> const Chunk& { return k.chunk; }, s.kind);
}

bool blockable(const fdfd::three::Grid3d& grid, const Stencil& e_stencil, const Stencil& h_stencil) {
  return fits(grid, e_stencil) && fits(grid, h_stencil);
}

// With j = 10 and l = 3 the boundaries are 3 and 6. They never decrease, since k grows.
std::vector<std::size_t> boundaries(std::size_t j, std::size_t l) {
  std::vector<std::size_t> b;
  // k j / l without overflowing k j.
  for (std::size_t k = 1; k < l; ++k)
    b.push_back(static_cast<std::size_t>(static_cast<unsigned __int128>(k) * j / l));
  return b;
}

std::vector<std::pair<std::size_t, std::size_t>> tiles_between(const std::vector<std::size_t>& boundaries,
                                                               std::size_t j) {
  std::vector<std::pair<std::size_t, std::size_t>> tiles;
  std::size_t lo = 0;
  for (std::size_t b : boundaries) {
    tiles.emplace_back(lo, b);
    lo = b;
  }
  tiles.emplace_back(lo, j);
  return tiles;
}

std::vector<std::pair<std::size_t, std::size_t>> clipped(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                                         std::size_t start, std::size_t length) {
  // Values are clamped into [start, start + length] and then shifted. With start 5 and length 3,
  // the range (2, 9) becomes (0, 3), and a range wholly outside collapses to an empty (x, x).
  const auto clamp = [&](std::size_t v) { return std::clamp(v, start, start + length) - start; };
  std::vector<std::pair<std::size_t, std::size_t>> out;
  out.reserve(ranges.size());
  for (const auto& [lo, hi] : ranges) out.emplace_back(clamp(lo), clamp(hi));
  return out;
}

std::size_t chunk_depth(const Blocking& blocking, std::size_t count) {
  return blocking.depth == 0 ? 1 : std::min(blocking.depth, count);
}

std::vector<Chunk> chunks(const Blocking& blocking, std::size_t count) {
  std::vector<Chunk> out;
  const std::size_t a = chunk_depth(blocking, count);
  // With count 10 and a = 4 this gives {0,4}, {4,4}, {8,2}.
  for (std::size_t start = 0; start < count; start += a) out.push_back({start, std::min(a, count - start)});
  return out;
}

std::size_t tile_count(std::size_t j, std::size_t a, std::size_t rows) {
  // With j = 100, a = 4 and rows = 20: min(100/10, 100/20) = 5 tiles. rows 0 allows up to j tiles,
  // and a small j falls back to one tile.
  return std::max<std::size_t>(1, std::min(j / (2 * a + 2), j / std::max<std::size_t>(rows, 1)));
}

std::vector<std::size_t> midpoints(const std::vector<std::size_t>& boundaries) {
  std::vector<std::size_t> m;
  // Fewer than two boundaries give none. For example, 20, 40, 60, 80 give 30, 50, 70.
  for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) m.push_back((boundaries[k] + boundaries[k + 1]) / 2);
  return m;
}

std::vector<Phase> schedule(const Blocking& blocking, std::size_t j, std::size_t count) {
  std::vector<Phase> phases;
  if (count == 0) return phases;
  const auto cs = chunks(blocking, count);
  const std::size_t a = chunk_depth(blocking, count);
  const auto bounds = boundaries(j, tile_count(j, a, blocking.rows));
  // Two-phase schedule: each chunk gets a phase of all tiles, then a phase of the seams at every
  // boundary. With a single tile the seam phase is empty and push drops it.
  if (!blocking.pipelined) {
    for (const Chunk& c : cs) {
      std::vector<Description> tiles;
      for (const auto& [u, v] : tiles_between(bounds, j)) tiles.push_back({{Segment{Segment::Tile{u, v, c}}}, u, v});
      push(phases, std::move(tiles));
      std::vector<Description> seams;
      for (std::size_t w : bounds) seams.push_back(seam_task(w, c));
      push(phases, std::move(seams));
    }
    return phases;
  }
  // Pipelined schedule: phase p cuts the rows at boundaries when p is even and at midpoints when p
  // is odd.
  const std::vector<std::size_t> sets[2] = {bounds, midpoints(bounds)};
  const std::size_t k = cs.size();
  for (std::size_t p = 0; p < k; ++p) {
    std::vector<Description> tasks;
    for (const auto& [u, v] : tiles_between(sets[p % 2], j)) {
      Description d{{}, u, v};
      if (p > 0) {
        const auto& previous = sets[(p - 1) % 2];
        // A tile that holds one of the previous phase's cuts strictly inside first finishes that
        // cut's seam for the previous chunk, then runs its own tile for chunk p; find_if takes the
        // first such cut.
        const auto inside = std::find_if(previous.begin(), previous.end(), [&](std::size_t w) { return u < w && w < v; });
        if (inside != previous.end()) {
          const Description seam = seam_task(*inside, cs[p - 1]);
          expect(seam.lo >= u && seam.hi <= v, "a seam leaves its tile's rows");
          d.segments.push_back(seam.segments.front());
        }
      }
      d.segments.push_back(Segment{Segment::Tile{u, v, cs[p]}});
      tasks.push_back(std::move(d));
    }
    push(phases, std::move(tasks));
  }
  std::vector<Description> last;
  // The last chunk's seams, at the cuts its tiles used, are finished in one closing phase.
  for (std::size_t w : sets[(k - 1) % 2]) last.push_back(seam_task(w, cs[k - 1]));
  push(phases, std::move(last));
  return phases;
}

}  // namespace quarnelite::fdtd::kernel::blocked
