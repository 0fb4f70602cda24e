#pragma once
// Gaussian elimination of one sparse square pattern in an order fixed once:
// the pivots (always on the diagonal), their fill and every update position
// are worked out when the circuit compiles, so that each wavelength only runs
// flat loops over preallocated values. Circuits are small (tens to hundreds of
// unknowns) and the same pattern is factorised at every wavelength: this
// beats a general sparse LU that searches its pivots and allocates each time.
//
// Without row exchanges the elimination is only trusted while every pivot
// stays large beside its column; `factor` reports a pivot that doesn't, and
// the caller then solves with a pivoting LU instead.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quarnelite::circuit::solve {

class Elimination {
 public:
  using Value = std::complex<double>;
  struct Position {
    std::uint32_t row;
    std::uint32_t column;
  };

  // The plan for an n x n pattern with these distinct positions, every
  // diagonal among them; null when the pattern is too large for a dense
  // symbolic pass or its elimination would cost too much (the caller keeps
  // its general solver).
  static std::unique_ptr<const Elimination> plan(std::size_t n, std::span<const Position> positions);

  std::size_t n() const noexcept { return n_; }
  // Length of the value array: the positions, then the fill.
  std::size_t slots() const noexcept { return slots_; }

  // Factorises in place: `values` holds the matrix at the positions' slots
  // (one per position, in the given order) followed by zeros for the fill;
  // `inverse` receives the n inverted pivots. Returns the largest multiplier
  // |l(i, k)| (at most 1 where partial pivoting would have kept every
  // pivot); none when a value isn't finite or a pivot is too small beside
  // the largest entry below it: the factors are then unusable. Zero
  // multipliers (and, in `solve`, zero factors) are skipped: circuit
  // matrices hold many entries that no model fills.
  std::optional<double> factor(std::span<Value> values, std::span<Value> inverse) const;
  // Solves in place with the factors of `factor`: x is n x columns,
  // row-major (row k holds unknown k for every right-hand side).
  void solve(std::span<const Value> values, std::span<const Value> inverse, std::span<Value> x,
             std::size_t columns) const;

 private:
  Elimination() = default;

  std::size_t n_ = 0;
  std::size_t positions_ = 0;
  std::size_t slots_ = 0;
  // Step s eliminates unknown order_[s]: its pivot sits at pivot_[s]; the
  // entries below it are lower_[lower_start_[s] ..) (row, slot); those right
  // of it upper_[upper_start_[s] ..) (column, slot); and entry (i, j) of the
  // update, row-major over lower x upper, sits at update_[update_start_[s] ..).
  struct Entry {
    std::uint32_t index;
    std::uint32_t slot;
  };
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> pivot_;
  std::vector<std::uint32_t> lower_start_;
  std::vector<Entry> lower_;
  std::vector<std::uint32_t> upper_start_;
  std::vector<Entry> upper_;
  std::vector<std::size_t> update_start_;
  std::vector<std::uint32_t> update_;
};

}  // namespace quarnelite::circuit::solve
