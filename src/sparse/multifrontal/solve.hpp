#pragma once
// Solves with the factors of the own multifrontal solver, for a block of
// right-hand sides at once: each pass reads every front's factors once,
// whatever the number of columns. Internal header; Multifrontal's solve
// members are the public entry points.
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace quarnelite::sparse::multifrontal {

struct Multifrontal;

enum class Direction {
  plain,       // A X = B
  transposed,  // A^T X = B (plain transpose, no conjugation)
};

// X for `count` right-hand sides stored side by side in b (column-major, n
// rows each, n the factorised order; b.size() == n count, else a panic). A
// symmetric factorisation solves both directions with its LDL^T factors.
//
// One forward pass over the fronts (children before parents) and one backward
// pass (parents before children). The forward pass carries each front's
// update of the rows beyond its pivots to its parent, which adds its
// children's updates in child order; the backward pass writes a front's
// pivots from its ancestors' finished values. Subtrees with enough factor
// entries run on the pool and large fronts cut their rows into fixed chunks,
// both chosen from the factors' sizes only: every value takes the same
// operations in the same order on any thread count, so the bits do not
// depend on it. Column c of the result depends on column c of b only.
//
// The result goes to x (n count values, every one written). Safe to call
// concurrently on one factorisation. Time O(count x factor entries); memory
// n count plus the updates pending on the tree.
void solve_block(const Multifrontal& factors, std::span<const std::complex<double>> b, std::size_t count,
                 Direction direction, std::span<std::complex<double>> x);

}  // namespace quarnelite::sparse::multifrontal
