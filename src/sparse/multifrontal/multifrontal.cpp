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
#include "sparse/multifrontal/dense.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

using dense::div;
using dense::mul;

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

// x := L^-1 x, L unit lower (d x d, leading dimension ld).
void unit_lower_solve(const Complex* l, std::size_t ld, std::size_t d, Complex* x) {
  for (std::size_t i = 0; i < d; ++i) {
    const Complex xi = x[i];
    const Complex* col = l + i * ld;
    for (std::size_t k = i + 1; k < d; ++k) x[k] -= mul(col[k], xi);
  }
}

// x := L^-T x, L unit lower.
void unit_lower_transposed_solve(const Complex* l, std::size_t ld, std::size_t d, Complex* x) {
  for (std::size_t i = d; i-- > 0;) {
    const Complex* col = l + i * ld;
    Complex sum(0.0, 0.0);
    for (std::size_t k = i + 1; k < d; ++k) sum += mul(col[k], x[k]);
    x[i] -= sum;
  }
}

// x := U^-1 x, U upper with its diagonal.
void upper_solve(const Complex* u, std::size_t ld, std::size_t d, Complex* x) {
  for (std::size_t i = d; i-- > 0;) {
    const Complex* col = u + i * ld;
    x[i] = div(x[i], col[i]);
    const Complex xi = x[i];
    for (std::size_t k = 0; k < i; ++k) x[k] -= mul(col[k], xi);
  }
}

// x := U^-T x.
void upper_transposed_solve(const Complex* u, std::size_t ld, std::size_t d, Complex* x) {
  for (std::size_t i = 0; i < d; ++i) {
    const Complex* col = u + i * ld;
    Complex sum(0.0, 0.0);
    for (std::size_t k = 0; k < i; ++k) sum += mul(col[k], x[k]);
    x[i] = div(x[i] - sum, col[i]);
  }
}

// Triangular solves of a large front in blocks of kTriangleBlock columns:
// each block's triangle serially, then the rows beyond it in row chunks on
// the pool. Every x_k still takes its terms in the serial solve's order, so
// the bits are those of unit_lower_solve and upper_solve.
constexpr std::size_t kTriangleBlock = 128;

void unit_lower_solve_blocked(const Complex* l, std::size_t ld, std::size_t d, Complex* x) {
  for (std::size_t i0 = 0; i0 < d; i0 += kTriangleBlock) {
    const std::size_t i1 = std::min(d, i0 + kTriangleBlock);
    for (std::size_t i = i0; i < i1; ++i) {
      const Complex xi = x[i];
      const Complex* col = l + i * ld;
      for (std::size_t k = i + 1; k < i1; ++k) x[k] -= mul(col[k], xi);
    }
    if (i1 == d) break;
    pool::for_chunks(d - i1, 256, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = i0; i < i1; ++i) {
        const Complex xi = x[i];
        const Complex* col = l + i * ld + i1;
        for (std::size_t k = first; k < last; ++k) x[i1 + k] -= mul(col[k], xi);
      }
    });
  }
}

void upper_solve_blocked(const Complex* u, std::size_t ld, std::size_t d, Complex* x) {
  for (std::size_t i1 = d; i1 > 0;) {
    const std::size_t i0 = i1 > kTriangleBlock ? i1 - kTriangleBlock : 0;
    for (std::size_t i = i1; i-- > i0;) {
      const Complex* col = u + i * ld;
      x[i] = div(x[i], col[i]);
      const Complex xi = x[i];
      for (std::size_t k = i0; k < i; ++k) x[k] -= mul(col[k], xi);
    }
    if (i0 > 0) {
      pool::for_chunks(i0, 256, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = i1; i-- > i0;) {
          const Complex xi = x[i];
          const Complex* col = u + i * ld;
          for (std::size_t k = first; k < last; ++k) x[k] -= mul(col[k], xi);
        }
      });
    }
    i1 = i0;
  }
}

// y[rows[j]] -= sum_i B[j, i] x[i] for B (r x d, leading dimension ld).
void scatter_product(const Complex* b, std::size_t ld, std::size_t r, std::size_t d, const Complex* x,
                     const std::vector<std::size_t>& rows, Complex* y, std::vector<Complex>& acc) {
  acc.assign(r, Complex(0.0, 0.0));
  for (std::size_t i = 0; i < d; ++i) {
    const Complex xi = x[i];
    const Complex* col = b + i * ld;
    for (std::size_t j = 0; j < r; ++j) acc[j] += mul(col[j], xi);
  }
  for (std::size_t j = 0; j < r; ++j) y[rows[j]] -= acc[j];
}

// x[e] -= sum_j B[j, e] y[rows[j]] for B (r x d, leading dimension ld).
void gather_product(const Complex* b, std::size_t ld, std::size_t r, std::size_t d, const Complex* y,
                    const std::vector<std::size_t>& rows, Complex* x, std::vector<Complex>& yr) {
  yr.resize(r);
  for (std::size_t j = 0; j < r; ++j) yr[j] = y[rows[j]];
  for (std::size_t e = 0; e < d; ++e) {
    const Complex* col = b + e * ld;
    Complex sum(0.0, 0.0);
    for (std::size_t j = 0; j < r; ++j) sum += mul(col[j], yr[j]);
    x[e] -= sum;
  }
}

}  // namespace

namespace {

// A subtree whose factors hold more entries than this solves its children's
// subtrees in parallel; a front with more than this many entries in a
// product cuts it into row chunks of kSolveChunk on the pool.
constexpr double kSolveParallel = 1.0e5;
constexpr std::size_t kSolveChunk = 256;

// The general solve's passes over the front tree. The forward pass keeps
// each front's update to the rows beyond its pivots (r values) until its
// parent adds it, in child order, as the factorisation adds contribution
// blocks: every value sees its additions in one order however the subtrees
// are scheduled. A serial subtree keeps its updates on one stack, where a
// parent finds its children's side by side and writes its own over them.
// The backward pass writes each front's pivots only, from its ancestors'
// finished values.
struct GeneralSolve {
  const Analysis& a;
  const std::vector<Factors>& factors;
  const std::size_t* places;     // Multifrontal::row_places
  std::vector<Complex> y;        // by elimination position
  std::vector<std::size_t> offset;  // where each front's rows' places start
  std::vector<double> entries;   // factor entries of each front's subtree
  std::vector<std::size_t> stack_need;  // the update stack of a serial subtree
  bool threaded = false;

  struct Scratch {
    std::vector<Complex> w;
  };

  GeneralSolve(const Analysis& analysis, const std::vector<Factors>& f, const std::vector<std::size_t>& row_places)
      : a(analysis), factors(f), places(row_places.data()), y(analysis.n), offset(analysis.fronts.size() + 1, 0),
        entries(analysis.fronts.size(), 0.0), stack_need(analysis.fronts.size(), 0),
        threaded(pool::threads() > 1) {
    for (std::size_t s = 0; s < a.fronts.size(); ++s) {  // children precede their parent
      const Front& front = a.fronts[s];
      const double d = static_cast<double>(front.size()), r = static_cast<double>(front.rows.size());
      offset[s + 1] = offset[s] + front.rows.size();
      entries[s] += d * (d + 2.0 * r);
      std::size_t below = 0, need = 0;
      for (std::size_t c : front.children) {
        entries[s] += entries[c];
        need = std::max(need, below + stack_need[c]);
        below += a.fronts[c].rows.size();
      }
      stack_need[s] = std::max({need, below, front.rows.size()});
    }
    expect(row_places.size() == offset.back(), "a place in the parent for every row of every front");
  }

  bool parallel(std::size_t s) const { return threaded && entries[s] > kSolveParallel; }
  bool split(std::size_t s) const {
    const Front& f = a.fronts[s];
    return threaded && double(f.size()) * double(f.size() + f.rows.size()) > kSolveParallel;
  }

  // Front s: its pivots' values from the right-hand side plus its
  // children's updates (child k's at children[k]), L11^-1 on them, and its
  // own update w_rows - L21 x into u, which may overlap the children's.
  void forward_front(std::size_t s, const Complex* const* children, Complex* u, Scratch& scratch) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), ld = d + r;
    std::vector<Complex>& w = scratch.w;
    w.assign(d + r, Complex(0.0, 0.0));
    std::copy_n(y.begin() + static_cast<std::ptrdiff_t>(f.begin), d, w.begin());
    for (std::size_t k = 0; k < f.children.size(); ++k) {
      const std::size_t c = f.children[k];
      const Complex* update = children[k];
      const std::size_t* place = places + offset[c];
      for (std::size_t i = 0, rc = offset[c + 1] - offset[c]; i < rc; ++i) w[place[i]] += update[i];
    }
    Complex* x = y.data() + f.begin;
    for (std::size_t i = 0; i < d; ++i) x[i] = w[F.pivots[i]];
    if (split(s) && d > kTriangleBlock) unit_lower_solve_blocked(F.lower.data(), ld, d, x);
    else unit_lower_solve(F.lower.data(), ld, d, x);
    if (r == 0) return;
    // u_j = w_rows[j] - sum_i L21[j, i] x[i], in row chunks when large.
    const Complex* l21 = F.lower.data() + d;
    // Four columns at a time: each u_j still adds its terms in column order.
    const auto rows = [&](std::size_t first, std::size_t last) {
      for (std::size_t j = first; j < last; ++j) u[j] = Complex(0.0, 0.0);
      std::size_t i = 0;
      for (; i + 4 <= d; i += 4) {
        const Complex x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        const Complex* c0 = l21 + i * ld;
        const Complex *c1 = c0 + ld, *c2 = c1 + ld, *c3 = c2 + ld;
        for (std::size_t j = first; j < last; ++j)
          u[j] = (((u[j] + mul(c0[j], x0)) + mul(c1[j], x1)) + mul(c2[j], x2)) + mul(c3[j], x3);
      }
      for (; i < d; ++i) {
        const Complex xi = x[i];
        const Complex* col = l21 + i * ld;
        for (std::size_t j = first; j < last; ++j) u[j] += mul(col[j], xi);
      }
      for (std::size_t j = first; j < last; ++j) u[j] = w[d + j] - u[j];
    };
    if (split(s)) pool::for_chunks(r, kSolveChunk, rows);
    else rows(0, r);
  }

  // Front s from its ancestors' values: x -= U12 y_rows, then U11^-1.
  void backward_front(std::size_t s) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), ld = d + r;
    Complex* xs = y.data() + f.begin;
    // x[e] -= sum_j U12[e, j] y[rows[j]], column by column of U12.
    // Four columns at a time: each x_e still subtracts its terms in column order.
    const auto pivots = [&](std::size_t first, std::size_t last) {
      std::size_t j = 0;
      for (; j + 4 <= r; j += 4) {
        const Complex y0 = y[f.rows[j]], y1 = y[f.rows[j + 1]], y2 = y[f.rows[j + 2]], y3 = y[f.rows[j + 3]];
        const Complex* c0 = F.upper.data() + j * d;
        const Complex *c1 = c0 + d, *c2 = c1 + d, *c3 = c2 + d;
        for (std::size_t e = first; e < last; ++e)
          xs[e] = (((xs[e] - mul(c0[e], y0)) - mul(c1[e], y1)) - mul(c2[e], y2)) - mul(c3[e], y3);
      }
      for (; j < r; ++j) {
        const Complex yj = y[f.rows[j]];
        const Complex* col = F.upper.data() + j * d;
        for (std::size_t e = first; e < last; ++e) xs[e] -= mul(col[e], yj);
      }
    };
    if (r > 0) {
      if (split(s)) pool::for_chunks(d, kSolveChunk, pivots);
      else pivots(0, d);
    }
    if (split(s) && d > kTriangleBlock) upper_solve_blocked(F.lower.data(), ld, d, xs);
    else upper_solve(F.lower.data(), ld, d, xs);
  }

  // The subtree of s, children before parents; its root's update.
  std::vector<Complex> forward(std::size_t s) {
    const Front& f = a.fronts[s];
    Scratch scratch;
    std::vector<Complex> out(f.rows.size());
    if (parallel(s)) {
      std::vector<std::vector<Complex>> updates(f.children.size());
      pool::for_each(f.children.size(), [&](std::size_t c) { updates[c] = forward(f.children[c]); });
      std::vector<const Complex*> children(f.children.size());
      for (std::size_t c = 0; c < children.size(); ++c) children[c] = updates[c].data();
      forward_front(s, children.data(), out.data(), scratch);
      return out;
    }
    std::vector<Complex> stack(stack_need[s]);
    std::vector<const Complex*> children;
    struct Frame {
      std::size_t front, next_child, base;
    };
    std::vector<Frame> frames{{s, 0, 0}};
    std::size_t top = 0;
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Front& g = a.fronts[frame.front];
      if (frame.next_child < g.children.size()) {
        frames.push_back({g.children[frame.next_child++], 0, top});
        continue;
      }
      // The children's updates lie side by side from the frame's base.
      children.resize(g.children.size());
      std::size_t at = frame.base;
      for (std::size_t k = 0; k < g.children.size(); ++k) {
        children[k] = stack.data() + at;
        at += a.fronts[g.children[k]].rows.size();
      }
      expect(at == top, "the children's updates fill the stack up to its top");
      forward_front(frame.front, children.data(), stack.data() + frame.base, scratch);
      top = frame.base + g.rows.size();
      frames.pop_back();
    }
    std::copy_n(stack.begin(), f.rows.size(), out.begin());
    return out;
  }

  // The subtree of s, parents before children.
  void backward(std::size_t s) {
    if (parallel(s)) {
      backward_front(s);
      const Front& f = a.fronts[s];
      pool::for_each(f.children.size(), [&](std::size_t c) { backward(f.children[c]); });
      return;
    }
    std::vector<std::size_t> pending{s};
    while (!pending.empty()) {
      const std::size_t t = pending.back();
      pending.pop_back();
      backward_front(t);
      for (std::size_t c : a.fronts[t].children) pending.push_back(c);
    }
  }
};

}  // namespace

std::vector<Complex> Multifrontal::solve(std::span<const Complex> b) const {
  const Analysis& a = *analysis;
  if (a.symmetric) return solve_symmetric(b);
  const std::size_t n = a.n;
  expect(b.size() == n, "a right-hand side of n values");
  const auto& m = a.matching.permutation;
  const auto& rs = a.matching.row_scaling;
  const auto& cs = a.matching.column_scaling;
  GeneralSolve pass(a, factors, row_places);
  std::vector<Complex>& y = pass.y;
  pool::for_chunks(n, 8192, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t i = m[a.order[k]];
      y[k] = rs[i] * b[i];
    }
  });
  pool::for_each(a.roots.size(), [&](std::size_t k) { pass.forward(a.roots[k]); });
  pool::for_each(a.roots.size(), [&](std::size_t k) { pass.backward(a.roots[k]); });
  std::vector<Complex> result(n);
  pool::for_chunks(n, 8192, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) result[a.order[k]] = cs[a.order[k]] * y[k];
  });
  return result;
}

std::vector<Complex> Multifrontal::solve_transpose(std::span<const Complex> b) const {
  const Analysis& a = *analysis;
  if (a.symmetric) return solve_symmetric(b);
  const std::size_t n = a.n;
  expect(b.size() == n, "a right-hand side of n values");
  const auto& m = a.matching.permutation;
  const auto& rs = a.matching.row_scaling;
  const auto& cs = a.matching.column_scaling;
  std::vector<Complex> y(n), x, yr;
  for (std::size_t k = 0; k < n; ++k) y[k] = cs[a.order[k]] * b[a.order[k]];
  for (std::size_t s = 0; s < a.fronts.size(); ++s) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), ld = d + r;
    Complex* xs = y.data() + f.begin;
    upper_transposed_solve(F.lower.data(), ld, d, xs);
    // y[rows[j]] -= sum_i U12[i, j] x[i].
    for (std::size_t j = 0; j < r; ++j) {
      const Complex* col = F.upper.data() + j * d;
      Complex sum(0.0, 0.0);
      for (std::size_t i = 0; i < d; ++i) sum += mul(col[i], xs[i]);
      y[f.rows[j]] -= sum;
    }
  }
  for (std::size_t s = a.fronts.size(); s-- > 0;) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), ld = d + r;
    x.assign(y.begin() + static_cast<std::ptrdiff_t>(f.begin), y.begin() + static_cast<std::ptrdiff_t>(f.end));
    if (r > 0) gather_product(F.lower.data() + d, ld, r, d, y.data(), f.rows, x.data(), yr);
    unit_lower_transposed_solve(F.lower.data(), ld, d, x.data());
    for (std::size_t i = 0; i < d; ++i) y[f.begin + F.pivots[i]] = x[i];
  }
  std::vector<Complex> result(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = m[a.order[k]];
    result[i] = rs[i] * y[k];
  }
  return result;
}

std::vector<Complex> Multifrontal::solve_symmetric(std::span<const Complex> b) const {
  const Analysis& a = *analysis;
  const std::size_t n = a.n;
  expect(b.size() == n, "a right-hand side of n values");
  const auto& s_ = a.matching.row_scaling;
  std::vector<Complex> y(n), x, acc;
  for (std::size_t k = 0; k < n; ++k) y[k] = s_[a.order[k]] * b[a.order[k]];
  for (std::size_t s = 0; s < a.fronts.size(); ++s) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), ld = d + r;
    Complex* xs = y.data() + f.begin;
    unit_lower_solve(F.lower.data(), ld, d, xs);
    if (r > 0) scatter_product(F.lower.data() + d, ld, r, d, xs, f.rows, y.data(), acc);
    for (std::size_t i = 0; i < d; ++i) xs[i] = div(xs[i], F.lower[i + i * ld]);
  }
  for (std::size_t s = a.fronts.size(); s-- > 0;) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), ld = d + r;
    Complex* xs = y.data() + f.begin;
    if (r > 0) gather_product(F.lower.data() + d, ld, r, d, y.data(), f.rows, xs, x);
    unit_lower_transposed_solve(F.lower.data(), ld, d, xs);
  }
  std::vector<Complex> result(n);
  for (std::size_t k = 0; k < n; ++k) result[a.order[k]] = s_[a.order[k]] * y[k];
  return result;
}

}  // namespace quarnelite::sparse::multifrontal
