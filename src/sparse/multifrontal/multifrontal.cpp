#include "sparse/multifrontal/multifrontal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "panic.hpp"
#include "pool/pool.hpp"
#include "sparse/multifrontal/solve.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

// A subtree of more work than this runs its children's subtrees in parallel;
// a front whose own work (8 d m^2) exceeds kernel_work uses parallel kernels.
constexpr double parallel_work = 2.0e7;
constexpr double kernel_work = 1.0e8;

// Entries of F per column (on and below the diagonal) and per row (above).
struct Entries {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> index;
  std::vector<Complex> values;
};

// A child's contribution block as its parent reads it: entry (i, j) at
// data[i + j * ld]. It lies either on its subtree's stack or in `owned`.
struct Block {
  const Complex* data = nullptr;
  std::size_t ld = 0;
  Buffer owned;
};

// Where a front's blocks lie: F11 over F21 (m x d), F12 (d x r, general
// fronts only) and F22 (r x r; its lower triangle for a symmetric front).
struct FrontBlocks {
  Complex* left;
  Complex* upper;
  Complex* right;
};

struct Context {
  const Analysis& analysis;
  Entries lower_entries, upper_entries;
  double tau = 0.0;
  // Per front: the deepest the stack grows (from the front's base) while its
  // subtree is factorised serially: children's blocks pile up in child
  // order, then the front's F22 (r x r) on top, which after the elimination
  // moves down to the base as the front's own block.
  std::vector<std::size_t> stack_need;
  std::vector<std::optional<Eliminated>> results;  // write-once cells
  std::unique_ptr<std::atomic<bool>[]> filled;
  std::mutex error_lock;
  std::optional<error::Error> error;
  std::atomic<bool> failed{false};

  explicit Context(const Analysis& a) : analysis(a) {
    const std::size_t count = a.fronts.size();
    stack_need.resize(count);
    for (std::size_t s = 0; s < count; ++s) {  // children precede their parent
      const Front& f = a.fronts[s];
      const std::size_t r = f.rows.size();
      std::size_t below = 0, need = 0;
      for (std::size_t c : f.children) {
        need = std::max(need, below + stack_need[c]);
        const std::size_t rc = a.fronts[c].rows.size();
        below += rc * rc;
      }
      stack_need[s] = std::max(need, below + r * r);
    }
  }

  // Fills the entry lists with the scaled, permuted entries of `matrix`
  // in insertion order; returns the 1-norm of each column of F. Columns go
  // in parallel where an entry's list is its own column's; the row lists
  // above the diagonal fill in column order.
  std::vector<double> scatter(const Csc& matrix, const std::vector<std::size_t>& minv);

  void record(error::Error e) {
    std::lock_guard guard(error_lock);
    if (!error) error = std::move(e);
    failed = true;
  }

  void assemble_columns(std::size_t s, const std::vector<Block>& blocks,
                        const std::vector<std::vector<std::size_t>>& maps, const FrontBlocks& front,
                        std::size_t first, std::size_t last) const;
  void assemble(std::size_t s, const std::vector<Block>& blocks, const FrontBlocks& front, bool parallel,
                std::vector<std::vector<std::size_t>>& maps) const;
  Status eliminate(std::size_t s, Buffer left, Buffer upper, Complex* right, std::vector<Complex>& scratch,
                   bool parallel);
  Result<Block> subtree(std::size_t s);
  Result<Block> serial(std::size_t s);
};

std::vector<double> Context::scatter(const Csc& matrix, const std::vector<std::size_t>& minv) {
  const Analysis& a = analysis;
  const std::size_t n = a.n;
  const auto& rs = a.matching.row_scaling;
  const auto& cs = a.matching.column_scaling;
  std::vector<double> norms(n, 0.0);
  lower_entries.starts.assign(n + 1, 0);
  upper_entries.starts.assign(n + 1, 0);
  // Column j of the matrix is column q = inverse[j] of F; its entry in row i
  // lies at position p = inverse[minv[i]].
  pool::for_chunks(n, 4096, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j) {
      const std::size_t q = a.inverse[j];
      std::size_t below = 0;
      double norm = 0.0;
      for (std::size_t pos = matrix.starts[j]; pos < matrix.starts[j + 1]; ++pos) {
        const std::size_t i = matrix.row_indices[pos];
        expect(i < n, "row indices are below n");
        const Complex v = (rs[i] * cs[j]) * matrix.values[pos];
        norm += std::hypot(v.real(), v.imag());
        if (a.inverse[minv[i]] >= q) ++below;
      }
      norms[q] = norm;
      lower_entries.starts[q + 1] = below;
    }
  });
  if (!a.symmetric) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t q = a.inverse[j];
      for (std::size_t pos = matrix.starts[j]; pos < matrix.starts[j + 1]; ++pos) {
        const std::size_t p = a.inverse[minv[matrix.row_indices[pos]]];
        if (p < q) ++upper_entries.starts[p + 1];
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    lower_entries.starts[k + 1] += lower_entries.starts[k];
    upper_entries.starts[k + 1] += upper_entries.starts[k];
  }
  lower_entries.index.resize(lower_entries.starts[n]);
  lower_entries.values.resize(lower_entries.starts[n]);
  upper_entries.index.resize(upper_entries.starts[n]);
  upper_entries.values.resize(upper_entries.starts[n]);
  pool::for_chunks(n, 4096, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j) {
      const std::size_t q = a.inverse[j];
      std::size_t fill = lower_entries.starts[q];
      for (std::size_t pos = matrix.starts[j]; pos < matrix.starts[j + 1]; ++pos) {
        const std::size_t i = matrix.row_indices[pos];
        const std::size_t p = a.inverse[minv[i]];
        if (p < q) continue;
        lower_entries.index[fill] = p;
        lower_entries.values[fill++] = (rs[i] * cs[j]) * matrix.values[pos];
      }
    }
  });
  if (!a.symmetric) {
    std::vector<std::size_t> fill(upper_entries.starts.begin(), upper_entries.starts.end() - 1);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t q = a.inverse[j];
      for (std::size_t pos = matrix.starts[j]; pos < matrix.starts[j + 1]; ++pos) {
        const std::size_t i = matrix.row_indices[pos];
        const std::size_t p = a.inverse[minv[i]];
        if (p >= q) continue;
        upper_entries.index[fill[p]] = q;
        upper_entries.values[fill[p]++] = (rs[i] * cs[j]) * matrix.values[pos];
      }
    }
  }
  return norms;
}

// Local index of elimination position x in front f.
std::size_t local(const Front& f, std::size_t x) {
  if (x >= f.begin && x < f.end) return x - f.begin;
  const auto it = std::lower_bound(f.rows.begin(), f.rows.end(), x);
  if (it == f.rows.end() || *it != x) panic("B's structure is inside the analysed one");
  return f.size() + static_cast<std::size_t>(it - f.rows.begin());
}

// The local index in f of each row of its child (ascending, as the rows are).
void child_map(const Front& f, const Front& child, std::vector<std::size_t>& map) {
  const std::size_t d = f.size(), r = f.rows.size();
  map.resize(child.rows.size());
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < child.rows.size(); ++i) {
    const std::size_t x = child.rows[i];
    if (x < f.end) {
      expect(x >= f.begin, "a child's rows lie in its parent");
      map[i] = x - f.begin;
      continue;
    }
    while (cursor < r && f.rows[cursor] < x) ++cursor;
    if (cursor == r || f.rows[cursor] != x) panic("B's structure is inside the analysed one");
    map[i] = d + cursor;
  }
}

// Columns [first, last) of front s: cleared, then its original entries, then
// its children's blocks in child order. Every entry thus sees its additions
// in one order however the columns are cut.
void Context::assemble_columns(std::size_t s, const std::vector<Block>& blocks,
                               const std::vector<std::vector<std::size_t>>& maps, const FrontBlocks& front,
                               std::size_t first, std::size_t last) const {
  const Front& f = analysis.fronts[s];
  const std::size_t d = f.size(), r = f.rows.size(), m = d + r;
  const bool symmetric = analysis.symmetric;
  Complex* const left = front.left;
  Complex* const upper = front.upper;
  Complex* const right = front.right;
  for (std::size_t j = first; j < last; ++j) {
    if (j < d) {
      std::fill_n(left + j * m, m, Complex(0.0, 0.0));
    } else {
      if (!symmetric) std::fill_n(upper + (j - d) * d, d, Complex(0.0, 0.0));
      std::fill_n(right + (j - d) * r, r, Complex(0.0, 0.0));
    }
  }
  for (std::size_t k = f.begin + first; k < f.begin + std::min(last, d); ++k) {
    for (std::size_t p = lower_entries.starts[k]; p < lower_entries.starts[k + 1]; ++p) left[local(f, lower_entries.index[p]) + (k - f.begin) * m] += lower_entries.values[p];
  }
  for (std::size_t k = f.begin; k < f.end; ++k) {  // row k - begin of F, in F12 or above the diagonal of F11
    for (std::size_t p = upper_entries.starts[k]; p < upper_entries.starts[k + 1]; ++p) {
      const std::size_t j = local(f, upper_entries.index[p]), i = k - f.begin;
      if (j < first || j >= last) continue;
      Complex& entry = j < d ? left[i + j * m] : upper[i + (j - d) * d];
      entry += upper_entries.values[p];
    }
  }
  for (std::size_t c = 0; c < f.children.size(); ++c) {
    const std::vector<std::size_t>& map = maps[c];
    const Block& u = blocks[c];
    const std::size_t rc = map.size();
    // The child columns landing in [first, last), and the child rows landing
    // in the pivot rows: map is ascending.
    const auto column = [&](std::size_t x) {
      return static_cast<std::size_t>(std::lower_bound(map.begin(), map.end(), x) - map.begin());
    };
    const std::size_t j0 = column(first), j1 = column(last), pivot_rows = column(d);
    for (std::size_t j = j0; j < j1; ++j) {
      const std::size_t lj = map[j];
      const Complex* src = u.data + j * u.ld;
      const std::size_t i0 = symmetric ? j : 0;  // a symmetric block holds its lower triangle
      if (lj < d) {
        Complex* dst = left + lj * m;
        for (std::size_t i = i0; i < rc; ++i) dst[map[i]] += src[i];
        continue;
      }
      std::size_t i = i0;
      Complex* dst12 = upper + (lj - d) * d;
      for (; i < pivot_rows; ++i) dst12[map[i]] += src[i];  // none when symmetric: i0 = j >= pivot_rows
      Complex* dst22 = right + (lj - d) * r - d;
      for (; i < rc; ++i) dst22[map[i]] += src[i];
    }
  }
}

// Assembles front s into its blocks, whatever they held; with `parallel` in
// column chunks on the pool (the first touch of fresh memory then spreads
// over the threads too).
void Context::assemble(std::size_t s, const std::vector<Block>& blocks, const FrontBlocks& front, bool parallel,
                       std::vector<std::vector<std::size_t>>& maps) const {
  const Front& f = analysis.fronts[s];
  expect(blocks.size() == f.children.size(), "one block per child");
  if (maps.size() < f.children.size()) maps.resize(f.children.size());
  for (std::size_t c = 0; c < f.children.size(); ++c) child_map(f, analysis.fronts[f.children[c]], maps[c]);
  const std::size_t m = f.size() + f.rows.size();
  if (parallel) {
    pool::for_chunks(m, 16, [&](std::size_t first, std::size_t last) {
      assemble_columns(s, blocks, maps, front, first, last);
    });
  } else {
    assemble_columns(s, blocks, maps, front, 0, m);
  }
}

// Eliminates the assembled front s (its update stays in `right`) and keeps
// its factors.
Status Context::eliminate(std::size_t s, Buffer left, Buffer upper, Complex* right, std::vector<Complex>& scratch,
                          bool parallel) {
  const Front& f = analysis.fronts[s];
  const std::size_t d = f.size(), r = f.rows.size();
  Eliminated e =
      analysis.symmetric
          ? eliminate_symmetric_in_place(std::move(left), right, d, r, tau, parallel, scratch)
          : eliminate_general_in_place(std::move(left), std::move(upper), right, d, r, tau, parallel, scratch);
  if (filled[s].exchange(true)) {
    return error::invalid("the multifrontal LU", fmt::format("a front: {} factorized twice", s));
  }
  results[s] = std::move(e);
  return {};
}

// A front heavy enough is factorised after its children's subtrees, those
// in parallel, with parallel dense kernels; lighter subtrees go serially.
Result<Block> Context::subtree(std::size_t s) {
  const Front& f = analysis.fronts[s];
  if (!(f.work > parallel_work && pool::threads() > 1)) return serial(s);
  std::vector<Block> blocks(f.children.size());
  pool::for_each(f.children.size(), [&](std::size_t c) {
    if (failed) return;
    auto u = subtree(f.children[c]);
    if (!u) {
      record(u.error());
      return;
    }
    blocks[c] = std::move(*u);
  });
  if (failed) return std::unexpected(*error);
  const std::size_t d = f.size(), r = f.rows.size(), m = d + r;
  const bool kernels = 8.0 * double(d) * double(m) * double(m) > kernel_work;
  Buffer left(m * d), upper(analysis.symmetric ? 0 : d * r), right(r * r);
  std::vector<Complex> scratch;
  std::vector<std::vector<std::size_t>> maps;
  assemble(s, blocks, {left.data(), upper.data(), right.data()}, kernels, maps);
  blocks = {};
  if (auto ok = eliminate(s, std::move(left), std::move(upper), right.data(), scratch, kernels); !ok) {
    return std::unexpected(ok.error());
  }
  Block out;
  out.owned = std::move(right);
  out.data = out.owned.data();
  out.ld = r;
  return out;
}

// The subtree of s in post-order on one stack; the result owns its storage.
Result<Block> Context::serial(std::size_t s) {
  // Blocks are cleared as they go on, so pages are touched only as deep as
  // the stack grows.
  Buffer storage(stack_need[s]);
  Complex* stack = storage.data();
  std::vector<Complex> scratch;
  std::vector<Block> blocks;
  std::vector<std::vector<std::size_t>> maps;
  struct Frame {
    std::size_t front, next_child, base;
  };
  std::vector<Frame> frames{{s, 0, 0}};
  std::size_t top = 0;
  while (true) {
    Frame& frame = frames.back();
    const Front& f = analysis.fronts[frame.front];
    if (frame.next_child < f.children.size()) {
      const std::size_t next = f.children[frame.next_child++];
      frames.push_back({next, 0, top});
      continue;
    }
    const std::size_t d = f.size(), r = f.rows.size(), m = d + r;
    blocks.resize(f.children.size());
    std::size_t offset = frame.base;
    for (std::size_t c = 0; c < f.children.size(); ++c) {
      const std::size_t rc = analysis.fronts[f.children[c]].rows.size();
      blocks[c].data = stack + offset;
      blocks[c].ld = rc;
      offset += rc * rc;
    }
    expect(offset == top, "the children's blocks fill the stack up to its top");
    Complex* right = stack + top;
    Buffer left(m * d), upper(analysis.symmetric ? 0 : d * r);
    assemble(frame.front, blocks, {left.data(), upper.data(), right}, false, maps);
    if (auto ok = eliminate(frame.front, std::move(left), std::move(upper), right, scratch, false); !ok) {
      return std::unexpected(ok.error());
    }
    // The update moves down to the base, over the children's blocks.
    Complex* base = stack + frame.base;
    if (r > 0) std::memmove(base, right, r * r * sizeof(Complex));
    top = frame.base + r * r;
    frames.pop_back();
    if (frames.empty()) {
      Block out;
      out.owned.assign(base, base + r * r);
      out.data = out.owned.data();
      out.ld = r;
      return out;
    }
  }
}

}  // namespace

Result<Multifrontal> Multifrontal::with_kernels(std::shared_ptr<const Analysis> analysis, const Csc& matrix,
                                                const DenseKernels* /*kernels*/) {
  expect(analysis != nullptr, "an analysis to factorise with");
  const Analysis& a = *analysis;
  const std::size_t n = a.n;
  if (matrix.rows != n || matrix.columns != n) {
    return error::invalid("the multifrontal LU",
                          fmt::format("the matrix: {} × {}, analysed {} × {}", matrix.rows, matrix.columns, n, n));
  }
  std::vector<std::size_t> minv(n);
  for (std::size_t t = 0; t < n; ++t) minv[a.matching.permutation[t]] = t;
  Context context(a);
  std::vector<double> norms = context.scatter(matrix, minv);
  double largest = 0.0;
  for (double x : norms) {
    if (x > largest) largest = x;  // NaN never wins
  }
  context.tau = std::ldexp(largest, -26);
  // Without a positive tolerance no zero pivot would be replaced, and the
  // solves would divide by it: refuse instead of returning factors that
  // give inf and NaN with no replaced pivot counted.
  if (n > 0 && !(context.tau > 0.0)) {
    return error::invalid("the multifrontal LU",
                          fmt::format("the matrix: its largest scaled column norm is {}, which sets no pivot tolerance",
                                      largest));
  }
  const std::size_t fronts = a.fronts.size();
  context.results.resize(fronts);
  context.filled = std::make_unique<std::atomic<bool>[]>(fronts);
  for (std::size_t s = 0; s < fronts; ++s) context.filled[s] = false;
  pool::for_each(a.roots.size(), [&](std::size_t k) {
    if (context.failed) return;
    auto u = context.subtree(a.roots[k]);
    if (!u) context.record(u.error());
  });
  if (context.failed) return std::unexpected(*context.error);
  Multifrontal out;
  out.factors.reserve(fronts);
  for (std::size_t s = 0; s < fronts; ++s) {
    if (!context.results[s]) panic("every front factorized");
    out.replaced_pivots += context.results[s]->replaced;
    out.factors.push_back(std::move(context.results[s]->factors));
  }
  std::vector<std::size_t> starts(fronts + 1, 0), map;
  for (std::size_t s = 0; s < fronts; ++s) starts[s + 1] = starts[s] + a.fronts[s].rows.size();
  out.row_places.resize(starts.back());
  for (const Front& f : a.fronts)
    for (std::size_t c : f.children) {
      child_map(f, a.fronts[c], map);
      std::copy(map.begin(), map.end(), out.row_places.begin() + static_cast<std::ptrdiff_t>(starts[c]));
    }
  out.analysis = std::move(analysis);
  return out;
}

namespace {

// The one-column solves fill a plain vector, the block solves a buffer that
// the solve writes whole (no zeros first).
template <class Out>
Out solved(const Multifrontal& factors, std::span<const Complex> b, std::size_t count, Direction direction) {
  Out x(b.size());
  solve_block(factors, b, count, direction, x);
  return x;
}

}  // namespace

std::vector<Complex> Multifrontal::solve(std::span<const Complex> b) const {
  return solved<std::vector<Complex>>(*this, b, 1, Direction::plain);
}

std::vector<Complex> Multifrontal::solve_transpose(std::span<const Complex> b) const {
  return solved<std::vector<Complex>>(*this, b, 1, Direction::transposed);
}

std::vector<Complex> Multifrontal::solve_symmetric(std::span<const Complex> b) const {
  expect(analysis->symmetric, "LDL^T factors");
  return solved<std::vector<Complex>>(*this, b, 1, Direction::plain);
}

pool::ComplexBuffer Multifrontal::solve_many(std::span<const Complex> b, std::size_t count) const {
  return solved<pool::ComplexBuffer>(*this, b, count, Direction::plain);
}

pool::ComplexBuffer Multifrontal::solve_transpose_many(std::span<const Complex> b, std::size_t count) const {
  return solved<pool::ComplexBuffer>(*this, b, count, Direction::transposed);
}

}  // namespace quarnelite::sparse::multifrontal
