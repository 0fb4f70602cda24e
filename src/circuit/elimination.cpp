#include "circuit/elimination.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "panic.hpp"

namespace quarnelite::circuit::solve {
namespace {

// The symbolic pass keeps an n x n table: beyond this the general solver
// serves better anyway.
constexpr std::size_t largest = 1024;
// Updates (complex multiply-adds) per factorisation above which the plan
// isn't worth its memory.
constexpr std::size_t most_updates = std::size_t{1} << 22;
// A pivot smaller than this fraction of the largest entry below it would let
// the factors grow without bound: the pivoting solver takes over.
constexpr double threshold = 1e-2;

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// 1 / z without the library's scaled division: pivots that pass the
// threshold test are far from overflow and underflow.
std::complex<double> reciprocal(std::complex<double> z) {
  const double d = z.real() * z.real() + z.imag() * z.imag();
  return {z.real() / d, -z.imag() / d};
}

// The textbook products, without the library's NaN recovery (whose branch
// keeps these loops from vectorising): every value here is finite.
inline std::complex<double> multiply(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline void subtract_product(std::complex<double>& target, std::complex<double> a, std::complex<double> b) {
  target = {target.real() - (a.real() * b.real() - a.imag() * b.imag()),
            target.imag() - (a.real() * b.imag() + a.imag() * b.real())};
}

// Without a branch per value: a part is infinite or NaN when its exponent
// bits are all set.
bool all_finite(std::span<const std::complex<double>> values) {
  constexpr std::uint64_t exponent = 0x7ff0000000000000;
  std::uint64_t bad = 0;
  for (const std::complex<double> v : values)
    bad |= static_cast<std::uint64_t>((std::bit_cast<std::uint64_t>(v.real()) & exponent) == exponent) |
           static_cast<std::uint64_t>((std::bit_cast<std::uint64_t>(v.imag()) & exponent) == exponent);
  return bad == 0;
}

inline bool zero(std::complex<double> z) { return z.real() == 0.0 && z.imag() == 0.0; }

}  // namespace

std::unique_ptr<const Elimination> Elimination::plan(std::size_t n, std::span<const Position> positions) {
  if (n == 0 || n > largest) return nullptr;
  std::unique_ptr<Elimination> e(new Elimination());
  e->n_ = n;
  // slot of (i, j), or none; counts over the unknowns not yet eliminated.
  std::vector<std::uint32_t> slot(n * n, none);
  std::vector<std::size_t> row_count(n, 0), column_count(n, 0);
  // Bit sets of the positions in each row (by column) and each column (by
  // row), fill included, and of the unknowns not yet eliminated: a pivot's
  // row and column come out in index order, a word at a time.
  const std::size_t words = (n + 63) / 64;
  std::vector<std::uint64_t> in_row(n * words, 0), in_column(n * words, 0), active(words, ~std::uint64_t{0});
  if (n % 64) active.back() = (std::uint64_t{1} << (n % 64)) - 1;
  const auto mark = [&](std::uint32_t i, std::uint32_t j) {
    in_row[i * words + j / 64] |= std::uint64_t{1} << (j % 64);
    in_column[j * words + i / 64] |= std::uint64_t{1} << (i % 64);
  };
  const auto gather = [&](const std::uint64_t* bits, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::size_t w = 0; w < words; ++w)
      for (std::uint64_t x = bits[w] & active[w]; x != 0; x &= x - 1)
        out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(x))));
  };
  std::uint32_t next = 0;
  for (const Position& p : positions) {
    if (p.row >= n || p.column >= n || slot[p.row * n + p.column] != none) panic("elimination pattern out of shape");
    slot[p.row * n + p.column] = next++;
    ++row_count[p.row];
    ++column_count[p.column];
    mark(p.row, p.column);
  }
  for (std::size_t k = 0; k < n; ++k)
    if (slot[k * n + k] == none) panic("elimination pattern without its diagonal");

  std::vector<std::uint32_t> rows, columns;
  std::size_t updates = 0;
  e->order_.reserve(n);
  e->pivot_.reserve(n);
  e->lower_start_.reserve(n + 1);
  e->upper_start_.reserve(n + 1);
  e->update_start_.reserve(n + 1);
  e->lower_start_.push_back(0);
  e->upper_start_.push_back(0);
  e->update_start_.push_back(0);
  for (std::size_t step = 0; step < n; ++step) {
    // Markowitz: the pivot whose elimination touches the fewest entries;
    // ties go to the lowest index, so the plan depends on the pattern only.
    std::size_t k = n;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (std::size_t w = 0; w < words; ++w)
      for (std::uint64_t x = active[w]; x != 0; x &= x - 1) {
        const std::size_t c = w * 64 + static_cast<std::size_t>(std::countr_zero(x));
        const std::size_t cost = (row_count[c] - 1) * (column_count[c] - 1);
        if (cost < best) best = cost, k = c;
      }
    active[k / 64] &= ~(std::uint64_t{1} << (k % 64));
    gather(in_column.data() + k * words, rows);
    gather(in_row.data() + k * words, columns);
    updates += rows.size() * columns.size();
    if (updates > most_updates) return nullptr;
    e->order_.push_back(static_cast<std::uint32_t>(k));
    e->pivot_.push_back(slot[k * n + k]);
    for (const std::uint32_t i : rows) e->lower_.push_back(Entry{i, slot[i * n + k]});
    for (const std::uint32_t j : columns) e->upper_.push_back(Entry{j, slot[k * n + j]});
    for (const std::uint32_t i : rows)
      for (const std::uint32_t j : columns) {
        std::uint32_t& s = slot[i * n + j];
        if (s == none) {
          s = next++;
          ++row_count[i];
          ++column_count[j];
          mark(i, j);
        }
        e->update_.push_back(s);
      }
    // Row k and column k leave the active matrix.
    for (const std::uint32_t i : rows) --row_count[i];
    for (const std::uint32_t j : columns) --column_count[j];
    e->lower_start_.push_back(static_cast<std::uint32_t>(e->lower_.size()));
    e->upper_start_.push_back(static_cast<std::uint32_t>(e->upper_.size()));
    e->update_start_.push_back(e->update_.size());
  }
  e->positions_ = positions.size();
  e->slots_ = next;
  return e;
}

std::optional<double> Elimination::factor(std::span<Value> a, std::span<Value> inverse) const {
  if (a.size() != slots_ || inverse.size() != n_) panic("elimination buffers of the wrong size");
  // The loops below skip zero multipliers, which is exact only for finite
  // values.
  if (!all_finite(a.first(positions_))) return std::nullopt;
  double largest_multiplier = 0.0;
  for (std::size_t s = 0; s < n_; ++s) {
    const Value p = a[pivot_[s]];
    const double size = std::norm(p);
    const Entry* lower = lower_.data() + lower_start_[s];
    const std::size_t nl = lower_start_[s + 1] - lower_start_[s];
    const Entry* upper = upper_.data() + upper_start_[s];
    const std::size_t nu = upper_start_[s + 1] - upper_start_[s];
    double below = 0.0;
    for (std::size_t i = 0; i < nl; ++i) below = std::max(below, std::norm(a[lower[i].slot]));
    // Compared squared; NaN fails every comparison and is refused too.
    if (!(size > 0.0) || !std::isfinite(size) || !(size >= threshold * threshold * below)) return std::nullopt;
    largest_multiplier = std::max(largest_multiplier, below / size);
    const Value inv = reciprocal(p);
    inverse[order_[s]] = inv;
    const std::uint32_t* update = update_.data() + update_start_[s];
    for (std::size_t i = 0; i < nl; ++i) {
      const Value l = multiply(a[lower[i].slot], inv);
      a[lower[i].slot] = l;
      // A zero multiplier changes nothing (the values are finite): circuit
      // matrices are full of them, S-matrix entries no model fills.
      if (zero(l)) continue;
      for (std::size_t j = 0; j < nu; ++j) subtract_product(a[update[i * nu + j]], l, a[upper[j].slot]);
    }
  }
  return std::sqrt(largest_multiplier);
}

void Elimination::solve(std::span<const Value> a, std::span<const Value> inverse, std::span<Value> x,
                        std::size_t columns) const {
  if (a.size() != slots_ || inverse.size() != n_ || x.size() != n_ * columns)
    panic("elimination buffers of the wrong size");
  const auto row = [&](std::size_t k) { return x.data() + k * columns; };
  // L y = b, unit diagonal, in elimination order.
  for (std::size_t s = 0; s < n_; ++s) {
    const Value* y = row(order_[s]);
    for (std::uint32_t i = lower_start_[s]; i < lower_start_[s + 1]; ++i) {
      const Value l = a[lower_[i].slot];
      if (zero(l)) continue;
      Value* target = row(lower_[i].index);
      for (std::size_t c = 0; c < columns; ++c) subtract_product(target[c], l, y[c]);
    }
  }
  // U x = y, backwards.
  for (std::size_t s = n_; s-- > 0;) {
    Value* sum = row(order_[s]);
    for (std::uint32_t j = upper_start_[s]; j < upper_start_[s + 1]; ++j) {
      const Value u = a[upper_[j].slot];
      if (zero(u)) continue;
      const Value* known = row(upper_[j].index);
      for (std::size_t c = 0; c < columns; ++c) subtract_product(sum[c], u, known[c]);
    }
    const Value inv = inverse[order_[s]];
    for (std::size_t c = 0; c < columns; ++c) sum[c] = multiply(sum[c], inv);
  }
}

}  // namespace quarnelite::circuit::solve
