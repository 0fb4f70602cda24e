#pragma once
// The cache-blocked kernel's eligibility and tiling: the y rows of the grid
// (J = ny of them) are cut into tiles that one worker sweeps plane by plane,
// H then E, and seams centred on the tile boundaries that finish the rows a
// tile cannot finish alone. Everything here is pure bookkeeping.
#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdtd/kernel/injection.hpp"
#include "fdtd/kernel/stencil.hpp"

namespace quarnelite::fdtd::kernel::blocked {

// The choice the step hands to the kernel.
struct Blocking {
  std::size_t rows;   // wished y rows per tile; 0 counts as 1
  std::size_t depth;  // most steps one chunk advances; 0 counts as 1
  bool pipelined;     // the pipelined schedule, else the two-phase one
  bool operator==(const Blocking&) const = default;
};

// Consecutive steps advanced together; `start` counts from the call's first step.
struct Chunk {
  std::size_t start, steps;
  bool operator==(const Chunk&) const = default;
};

// One piece of a task's work.
struct Segment {
  // Rows [lo, hi) through the chunk, giving up one more row at each inner
  // edge per step.
  struct Tile {
    std::size_t lo, hi;
    Chunk chunk;
    bool operator==(const Tile&) const = default;
  };
  // The rows around boundary `row` that the tiles on both sides left undone.
  struct Seam {
    std::size_t row;
    Chunk chunk;
    bool operator==(const Seam&) const = default;
  };
  std::variant<Tile, Seam> kind;
  bool operator==(const Segment&) const = default;
};

// The chunk a segment advances.
const Chunk& chunk_of(const Segment& s);

// Segments in execution order and the rows [lo, hi) the task alone may write.
struct Description {
  std::vector<Segment> segments;
  std::size_t lo, hi;
  bool operator==(const Description&) const = default;
};

// Tasks run in parallel, owned ranges disjoint and ascending, covering the
// steps [first, end) of the call.
struct Phase {
  std::vector<Description> tasks;
  std::size_t first, end;
  bool operator==(const Phase&) const = default;
};

// Whether the kernel handles these stencils: every y link is +-nx and every
// z link +-nx ny (sign of the stencil's direction), 0 allowed along an axis
// of one cell, absent links (non-periodic edges) allowed. x is not examined,
// so a periodic x is fine; a periodic y or z of more than one cell is not.
bool blockable(const fdfd::three::Grid3d& grid, const Stencil& e_stencil, const Stencil& h_stencil);

// b_k = floor(k J / L) for k = 1 .. L-1; empty for L <= 1.
std::vector<std::size_t> boundaries(std::size_t j, std::size_t l);
// [0, b_1), [b_1, b_2), ..., [b_{L-1}, J); [0, J) without boundaries.
std::vector<std::pair<std::size_t, std::size_t>> tiles_between(const std::vector<std::size_t>& boundaries,
                                                               std::size_t j);
// Each (lo, hi) limited to [start, start + length] and shifted by -start.
std::vector<std::pair<std::size_t, std::size_t>> clipped(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                                         std::size_t start, std::size_t length);

// The steps of one chunk: depth (0 as 1) limited to the call's count.
std::size_t chunk_depth(const Blocking& blocking, std::size_t count);
// ceil(count / a) chunks of a steps, the last possibly shorter.
std::vector<Chunk> chunks(const Blocking& blocking, std::size_t count);
// L = max(1, min(J / (2a + 2), J / max(rows, 1))): every tile at least
// 2a + 2 rows when L > 1, so that seams never overlap.
std::size_t tile_count(std::size_t j, std::size_t a, std::size_t rows);
// m_k = floor((b_k + b_{k+1}) / 2), one between each pair of boundaries.
std::vector<std::size_t> midpoints(const std::vector<std::size_t>& boundaries);
// The phases of a call of `count` steps over J rows, in order, for the
// schedule `blocking` selects. None for count 0.
std::vector<Phase> schedule(const Blocking& blocking, std::size_t j, std::size_t count);

}  // namespace quarnelite::fdtd::kernel::blocked
