#include "sparse/multifrontal/solve.hpp"

#include <algorithm>
#include <cstring>

#include "isa/isa.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "sparse/multifrontal/dense.hpp"
#include "sparse/multifrontal/multifrontal.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

using dense::div;
using dense::mul;

// Every size below is a constant or a front's size, never the thread count:
// the same cut on one thread as on many.
//
// Triangles are solved in diagonal blocks of kTriangle columns (block b is
// [b kTriangle, (b + 1) kTriangle)); inside a block by substitution, term by
// term, and across blocks by the products below, whose sums run over one
// block's columns.
constexpr std::size_t kTriangle = 128;
// Products sweep their rows in chunks of kRows (the accumulators stay in
// L1), and transposed products their columns in chunks of kColumns.
constexpr std::size_t kRows = 256;
constexpr std::size_t kColumns = 32;
// Right-hand sides that share one sweep over a block of A.
constexpr std::size_t kGroup = 4;
// A front whose factors hold more entries than this runs its chunks on the
// pool; a subtree whose factors hold more runs its children's subtrees there.
constexpr double kSplitEntries = 1.0e5;
constexpr double kParallelEntries = 1.0e5;

// A block of `count` vectors, column c at data + c ld.
struct Columns {
  Complex* data;
  std::size_t ld;
};
struct ConstColumns {
  const Complex* data;
  std::size_t ld;
};

// Runs body(first, last) over the chunks of [0, n), on the pool when `split`.
template <typename Body>
void chunked(std::size_t n, std::size_t grain, bool split, Body&& body) {
  if (split) {
    pool::for_chunks(n, grain, body);
  } else {
    for (std::size_t first = 0; first < n; first += grain) body(first, std::min(n, first + grain));
  }
}

// y[j] -= sum_{i < cols} A[j, i] x[i] for rows j in [first, last) (at most
// kRows of them), every column of the block: the sum first, in ascending i,
// four columns of A per sweep over the rows; then one subtraction. Up to
// kGroup right-hand sides share each sweep, so A is read once for them all.
void subtract_product(const Complex* a, std::size_t lda, std::size_t cols, ConstColumns x, Columns y,
                      std::size_t count, std::size_t first, std::size_t last) {
  const std::size_t rows = last - first;
  if (cols == 0) return;  // y - 0 is y
  // The accumulators on the stack (no thread-local lookup a call), left
  // unset: the first sweep writes them, as 0 + its products.
  alignas(64) unsigned char raw[kGroup * kRows * sizeof(Complex)];
  Complex* const storage = reinterpret_cast<Complex*>(raw);
  const Complex zero(0.0, 0.0);
  for (std::size_t c0 = 0; c0 < count; c0 += kGroup) {
    const std::size_t group = std::min(kGroup, count - c0);
    std::size_t i = 0;
    for (; i + 4 <= cols; i += 4) {
      const Complex* a0 = a + i * lda + first;
      const Complex *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
      for (std::size_t c = 0; c < group; ++c) {
        const Complex* xc = x.data + (c0 + c) * x.ld;
        const Complex x0 = xc[i], x1 = xc[i + 1], x2 = xc[i + 2], x3 = xc[i + 3];
        Complex* acc = storage + c * rows;
        if (i == 0) {
          for (std::size_t j = 0; j < rows; ++j)
            acc[j] = (((zero + mul(a0[j], x0)) + mul(a1[j], x1)) + mul(a2[j], x2)) + mul(a3[j], x3);
        } else {
          for (std::size_t j = 0; j < rows; ++j)
            acc[j] = (((acc[j] + mul(a0[j], x0)) + mul(a1[j], x1)) + mul(a2[j], x2)) + mul(a3[j], x3);
        }
      }
    }
    for (; i < cols; ++i) {
      const Complex* ai = a + i * lda + first;
      for (std::size_t c = 0; c < group; ++c) {
        const Complex xi = x.data[(c0 + c) * x.ld + i];
        Complex* acc = storage + c * rows;
        if (i == 0) {
          for (std::size_t j = 0; j < rows; ++j) acc[j] = zero + mul(ai[j], xi);
        } else {
          for (std::size_t j = 0; j < rows; ++j) acc[j] += mul(ai[j], xi);
        }
      }
    }
    for (std::size_t c = 0; c < group; ++c) {
      const Complex* acc = storage + c * rows;
      Complex* yc = y.data + (c0 + c) * y.ld + first;
      for (std::size_t j = 0; j < rows; ++j) yc[j] -= acc[j];
    }
  }
}

// Complex values two or four doubles to a vector, [re, im, ...]. The
// product of a and x is re = a.re x.re - a.im x.im, im = a.im x.re + a.re x.im:
// mul's terms, each rounded alone, the last sum in the other order (addition
// commutes exactly), so a vector lane gives mul's bits.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Pair load(const Complex* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline Pair product(Pair a, Pair re, Pair im) {
  return a * re + (__builtin_shufflevector(a, a, 1, 0) * im) * Pair{-1.0, 1.0};
}
[[gnu::always_inline]] inline Quad product(Quad a, Quad re, Quad im) {
  return a * re + (__builtin_shufflevector(a, a, 1, 0, 3, 2) * im) * Quad{-1.0, 1.0, -1.0, 1.0};
}

// One complex to a lane: a vector holds one value of A and its sum.
struct Narrow {
  using V = Pair;
  static constexpr std::size_t lanes = 1;
  [[gnu::always_inline]] static V a(const Complex* const* columns, std::size_t k, std::size_t j) { return load(columns[k] + j); }
  [[gnu::always_inline]] static V re(Complex z) { return V{z.real(), z.real()}; }
  [[gnu::always_inline]] static V im(Complex z) { return V{z.imag(), z.imag()}; }
  [[gnu::always_inline]] static void subtract(Complex* y, V s) {
    const Pair v = load(y) - s;
    std::memcpy(static_cast<void*>(y), &v, sizeof v);
  }
};

// Two to a vector: A's values of two neighbouring columns, and their sums.
struct Wide {
  using V = Quad;
  static constexpr std::size_t lanes = 2;
  [[gnu::always_inline]] static V a(const Complex* const* columns, std::size_t k, std::size_t j) {
    return __builtin_shufflevector(load(columns[2 * k] + j), load(columns[2 * k + 1] + j), 0, 1, 2, 3);
  }
  [[gnu::always_inline]] static V re(Complex z) { return V{z.real(), z.real(), z.real(), z.real()}; }
  [[gnu::always_inline]] static V im(Complex z) { return V{z.imag(), z.imag(), z.imag(), z.imag()}; }
  [[gnu::always_inline]] static void subtract(Complex* y, V s) {
    const Pair lo = load(y) - __builtin_shufflevector(s, s, 0, 1), hi = load(y + 1) - __builtin_shufflevector(s, s, 2, 3);
    std::memcpy(static_cast<void*>(y), &lo, sizeof lo);
    std::memcpy(static_cast<void*>(y + 1), &hi, sizeof hi);
  }
};

// y[e + k] -= sum_j A[j, e + k] x[j] for k < 4 and `group` columns of x:
// every sum in ascending j, as mul and += would take it; the 4 x group sums
// run side by side, so each value of A is read once for the group.
template <class W, std::size_t group>
[[gnu::always_inline]] inline void transposed_block(const Complex* a, std::size_t lda, std::size_t rows, ConstColumns x,
                                                    Columns y, std::size_t c0, std::size_t e) {
  constexpr std::size_t vectors = 4 / W::lanes;
  const Complex* columns[4] = {a + e * lda, a + (e + 1) * lda, a + (e + 2) * lda, a + (e + 3) * lda};
  typename W::V sums[group][vectors] = {};
  for (std::size_t j = 0; j < rows; ++j) {
    typename W::V values[vectors];
    for (std::size_t k = 0; k < vectors; ++k) values[k] = W::a(columns, k, j);
    for (std::size_t c = 0; c < group; ++c) {
      const Complex xj = x.data[(c0 + c) * x.ld + j];
      const typename W::V re = W::re(xj), im = W::im(xj);
      for (std::size_t k = 0; k < vectors; ++k) sums[c][k] += product(values[k], re, im);
    }
  }
  for (std::size_t c = 0; c < group; ++c)
    for (std::size_t k = 0; k < vectors; ++k) W::subtract(y.data + (c0 + c) * y.ld + e + k * W::lanes, sums[c][k]);
}

// y[e] -= sum_{j < rows} A[j, e] x[j] for e in [first, last), every column
// of the block: each sum in ascending j. Four columns of A serve two
// columns of x at a time.
template <class W>
[[gnu::always_inline]] inline void transposed_product(const Complex* a, std::size_t lda, std::size_t rows,
                                                      ConstColumns x, Columns y, std::size_t count, std::size_t first,
                                                      std::size_t last) {
  std::size_t e = first;
  for (; e + 4 <= last; e += 4) {
    std::size_t c = 0;
    for (; c + 2 <= count; c += 2) transposed_block<W, 2>(a, lda, rows, x, y, c, e);
    if (c < count) transposed_block<W, 1>(a, lda, rows, x, y, c, e);
  }
  for (; e < last; ++e) {
    const Complex* ae = a + e * lda;
    for (std::size_t c = 0; c < count; ++c) {
      const Complex* xc = x.data + c * x.ld;
      Complex s(0.0, 0.0);
      for (std::size_t j = 0; j < rows; ++j) s += mul(ae[j], xc[j]);
      y.data[c * y.ld + e] -= s;
    }
  }
}

// A portable build's x86-64-v3 variant (without FMA: src/isa/isa.hpp) is the
// wide one; a native build has only the first, at its own width.
#if defined(__AVX__)
using Baseline = Wide;
#else
using Baseline = Narrow;
#endif
using TransposedProduct = void(const Complex*, std::size_t, std::size_t, ConstColumns, Columns, std::size_t,
                               std::size_t, std::size_t);
void transposed_product_v2(const Complex* a, std::size_t lda, std::size_t rows, ConstColumns x, Columns y,
                           std::size_t count, std::size_t first, std::size_t last) {
  transposed_product<Baseline>(a, lda, rows, x, y, count, first, last);
}
[[QUARNELITE_ISA_V3_UNFUSED]] void transposed_product_v3(const Complex* a, std::size_t lda, std::size_t rows,
                                                         ConstColumns x, Columns y, std::size_t count,
                                                         std::size_t first, std::size_t last) {
  transposed_product<Wide>(a, lda, rows, x, y, count, first, last);
}
constexpr isa::Variants<TransposedProduct> transposed_product_variants{transposed_product_v2, transposed_product_v3,
                                                                       transposed_product_v3};

void subtract_transposed_product(const Complex* a, std::size_t lda, std::size_t rows, ConstColumns x, Columns y,
                                 std::size_t count, std::size_t first, std::size_t last) {
  transposed_product_variants()(a, lda, rows, x, y, count, first, last);
}

// The four triangular solves of a front's pivot block T (d x d, leading
// dimension ld), on `count` columns of x. Lower and upper name the triangle
// of T that is used; "transposed" solves with its transpose.

// x := L^-1 x, L unit lower.
void unit_lower_solve(const Complex* l, std::size_t ld, std::size_t d, Columns x, std::size_t count, bool split) {
  for (std::size_t i0 = 0; i0 < d; i0 += kTriangle) {
    const std::size_t i1 = std::min(d, i0 + kTriangle);
    for (std::size_t c = 0; c < count; ++c) {
      Complex* xc = x.data + c * x.ld;
      for (std::size_t i = i0; i < i1; ++i) {
        const Complex xi = xc[i];
        const Complex* col = l + i * ld;
        for (std::size_t k = i + 1; k < i1; ++k) xc[k] -= mul(col[k], xi);
      }
    }
    if (i1 == d) break;
    const ConstColumns solved{x.data + i0, x.ld};
    const Columns below{x.data + i1, x.ld};
    chunked(d - i1, kRows, split, [&](std::size_t first, std::size_t last) {
      subtract_product(l + i0 * ld + i1, ld, i1 - i0, solved, below, count, first, last);
    });
  }
}

// x := U^-1 x, U upper with its diagonal.
void upper_solve(const Complex* u, std::size_t ld, std::size_t d, Columns x, std::size_t count, bool split) {
  for (std::size_t blocks = (d + kTriangle - 1) / kTriangle; blocks-- > 0;) {
    const std::size_t i0 = blocks * kTriangle, i1 = std::min(d, i0 + kTriangle);
    for (std::size_t c = 0; c < count; ++c) {
      Complex* xc = x.data + c * x.ld;
      for (std::size_t i = i1; i-- > i0;) {
        const Complex* col = u + i * ld;
        xc[i] = div(xc[i], col[i]);
        const Complex xi = xc[i];
        for (std::size_t k = i0; k < i; ++k) xc[k] -= mul(col[k], xi);
      }
    }
    if (i0 == 0) break;
    const ConstColumns solved{x.data + i0, x.ld};
    chunked(i0, kRows, split, [&](std::size_t first, std::size_t last) {
      subtract_product(u + i0 * ld, ld, i1 - i0, solved, x, count, first, last);
    });
  }
}

// x := L^-T x, L unit lower.
void unit_lower_transposed_solve(const Complex* l, std::size_t ld, std::size_t d, Columns x, std::size_t count,
                                 bool split) {
  for (std::size_t blocks = (d + kTriangle - 1) / kTriangle; blocks-- > 0;) {
    const std::size_t i0 = blocks * kTriangle, i1 = std::min(d, i0 + kTriangle);
    if (i1 < d) {
      const ConstColumns solved{x.data + i1, x.ld};
      const Columns block{x.data + i0, x.ld};
      chunked(i1 - i0, kColumns, split, [&](std::size_t first, std::size_t last) {
        subtract_transposed_product(l + i0 * ld + i1, ld, d - i1, solved, block, count, first, last);
      });
    }
    for (std::size_t c = 0; c < count; ++c) {
      Complex* xc = x.data + c * x.ld;
      for (std::size_t i = i1; i-- > i0;) {
        const Complex* col = l + i * ld;
        Complex s(0.0, 0.0);
        for (std::size_t k = i + 1; k < i1; ++k) s += mul(col[k], xc[k]);
        xc[i] -= s;
      }
    }
  }
}

// x := U^-T x, U upper with its diagonal.
void upper_transposed_solve(const Complex* u, std::size_t ld, std::size_t d, Columns x, std::size_t count,
                            bool split) {
  for (std::size_t i0 = 0; i0 < d; i0 += kTriangle) {
    const std::size_t i1 = std::min(d, i0 + kTriangle);
    if (i0 > 0) {
      const Columns block{x.data + i0, x.ld};
      chunked(i1 - i0, kColumns, split, [&](std::size_t first, std::size_t last) {
        subtract_transposed_product(u + i0 * ld, ld, i0, {x.data, x.ld}, block, count, first, last);
      });
    }
    for (std::size_t c = 0; c < count; ++c) {
      Complex* xc = x.data + c * x.ld;
      for (std::size_t i = i0; i < i1; ++i) {
        const Complex* col = u + i * ld;
        Complex s(0.0, 0.0);
        for (std::size_t k = i0; k < i; ++k) s += mul(col[k], xc[k]);
        xc[i] = div(xc[i] - s, col[i]);
      }
    }
  }
}

enum class Kind { general, transposed, symmetric };

// Forward:  x = the pivots' values (general: in pivot order); x := T1^-1 x;
//           the update of the rows beyond: w_rows - B1 x; symmetric: x /= D.
// Backward: x -= B2 y_rows; x := T2^-1 x; transposed: undo the pivot order.
//   general     T1 = L11, B1 = L21,     B2 = U12,     T2 = U11
//   transposed  T1 = U11^T, B1 = U12^T, B2 = L21^T,   T2 = L11^T
//   symmetric   T1 = L11, B1 = L21,     B2 = L21^T,   T2 = L11^T
struct Pass {
  const Analysis& a;
  const std::vector<Factors>& factors;
  const std::size_t* places;  // Multifrontal::row_places
  Kind kind;
  std::size_t count;               // right-hand sides
  Buffer y;                        // n x count, by elimination position (the gather sets it all)
  std::vector<std::size_t> offset;  // where each front's rows' places start
  std::vector<double> entries;     // factor entries of each front's subtree
  std::vector<std::size_t> stack_need;  // rows of updates a serial subtree keeps at once

  struct Scratch {
    std::vector<Complex> w;  // (d + r) x count: a front's values before its solve
    std::vector<Complex> v;  // r x count (backward: y at the front's rows) or d x count
  };

  Pass(const Multifrontal& f, Kind k, std::size_t columns)
      : a(*f.analysis), factors(f.factors), places(f.row_places.data()), kind(k), count(columns),
        y(f.analysis->n * columns), offset(f.analysis->fronts.size() + 1, 0), entries(f.analysis->fronts.size(), 0.0),
        stack_need(f.analysis->fronts.size(), 0) {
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
    expect(f.row_places.size() == offset.back(), "a place in the parent for every row of every front");
    expect(factors.size() == a.fronts.size(), "one set of factors per front");
  }

  bool parallel(std::size_t s) const { return entries[s] > kParallelEntries; }
  bool split(std::size_t s) const {
    const Front& f = a.fronts[s];
    return double(f.size()) * double(f.size() + f.rows.size()) > kSplitEntries;
  }

  // Front s: its pivots' values from y plus its children's updates (child
  // k's at children[k], r_k x count), the forward triangle, and its own
  // update into u (r x count), which may overlap the children's.
  void forward_front(std::size_t s, const Complex* const* children, Complex* u, Scratch& scratch) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), m = d + r, n = a.n;
    const bool big = split(s);
    std::vector<Complex>& w = scratch.w;
    w.assign(m * count, Complex(0.0, 0.0));
    for (std::size_t c = 0; c < count; ++c) {
      std::copy_n(y.begin() + static_cast<std::ptrdiff_t>(f.begin + c * n), d, w.begin() + static_cast<std::ptrdiff_t>(c * m));
    }
    for (std::size_t k = 0; k < f.children.size(); ++k) {
      const std::size_t child = f.children[k], rc = offset[child + 1] - offset[child];
      const std::size_t* place = places + offset[child];
      for (std::size_t c = 0; c < count; ++c) {
        const Complex* update = children[k] + c * rc;
        Complex* wc = w.data() + c * m;
        for (std::size_t i = 0; i < rc; ++i) wc[place[i]] += update[i];
      }
    }
    const Columns x{y.data() + f.begin, n};
    for (std::size_t c = 0; c < count; ++c) {
      const Complex* wc = w.data() + c * m;
      Complex* xc = x.data + c * n;
      if (kind == Kind::general) {
        for (std::size_t i = 0; i < d; ++i) xc[i] = wc[F.pivots[i]];
      } else {
        std::copy_n(wc, d, xc);
      }
    }
    if (kind == Kind::transposed) upper_transposed_solve(F.lower.data(), m, d, x, count, big);
    else unit_lower_solve(F.lower.data(), m, d, x, count, big);
    if (r > 0) {
      for (std::size_t c = 0; c < count; ++c) std::copy_n(w.data() + c * m + d, r, u + c * r);
      const Columns out{u, r};
      if (kind == Kind::transposed) {
        chunked(r, kColumns, big, [&](std::size_t first, std::size_t last) {
          subtract_transposed_product(F.upper.data(), d, d, {x.data, x.ld}, out, count, first, last);
        });
      } else {
        chunked(r, kRows, big, [&](std::size_t first, std::size_t last) {
          subtract_product(F.lower.data() + d, m, d, {x.data, x.ld}, out, count, first, last);
        });
      }
    }
    if (kind == Kind::symmetric) {
      for (std::size_t c = 0; c < count; ++c) {
        Complex* xc = x.data + c * n;
        for (std::size_t i = 0; i < d; ++i) xc[i] = div(xc[i], F.lower[i + i * m]);
      }
    }
  }

  // Front s from its ancestors' finished values.
  void backward_front(std::size_t s, Scratch& scratch) {
    const Front& f = a.fronts[s];
    const Factors& F = factors[s];
    const std::size_t d = f.size(), r = f.rows.size(), m = d + r, n = a.n;
    const bool big = split(s);
    const Columns x{y.data() + f.begin, n};
    if (r > 0) {
      std::vector<Complex>& v = scratch.v;
      v.resize(r * count);
      for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t j = 0; j < r; ++j) v[j + c * r] = y[f.rows[j] + c * n];
      }
      const ConstColumns rows{v.data(), r};
      if (kind == Kind::general) {
        chunked(d, kRows, big, [&](std::size_t first, std::size_t last) {
          subtract_product(F.upper.data(), d, r, rows, x, count, first, last);
        });
      } else {
        chunked(d, kColumns, big, [&](std::size_t first, std::size_t last) {
          subtract_transposed_product(F.lower.data() + d, m, r, rows, x, count, first, last);
        });
      }
    }
    if (kind == Kind::general) {
      upper_solve(F.lower.data(), m, d, x, count, big);
      return;
    }
    unit_lower_transposed_solve(F.lower.data(), m, d, x, count, big);
    if (kind == Kind::transposed) {
      std::vector<Complex>& v = scratch.v;
      v.resize(d);
      for (std::size_t c = 0; c < count; ++c) {
        Complex* xc = x.data + c * n;
        std::copy_n(xc, d, v.begin());
        for (std::size_t i = 0; i < d; ++i) xc[F.pivots[i]] = v[i];
      }
    }
  }

  // The subtree of s, children before parents; its root's update.
  std::vector<Complex> forward(std::size_t s) {
    const Front& f = a.fronts[s];
    Scratch scratch;
    std::vector<Complex> out(f.rows.size() * count);
    if (parallel(s)) {
      std::vector<std::vector<Complex>> updates(f.children.size());
      pool::for_each(f.children.size(), [&](std::size_t c) { updates[c] = forward(f.children[c]); });
      std::vector<const Complex*> children(f.children.size());
      for (std::size_t c = 0; c < children.size(); ++c) children[c] = updates[c].data();
      forward_front(s, children.data(), out.data(), scratch);
      return out;
    }
    // A serial subtree keeps its updates on one stack: a front finds its
    // children's side by side and writes its own over them.
    std::vector<Complex> stack(stack_need[s] * count);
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
      children.resize(g.children.size());
      std::size_t at = frame.base;
      for (std::size_t k = 0; k < g.children.size(); ++k) {
        children[k] = stack.data() + at;
        at += a.fronts[g.children[k]].rows.size() * count;
      }
      expect(at == top, "the children's updates fill the stack up to its top");
      forward_front(frame.front, children.data(), stack.data() + frame.base, scratch);
      top = frame.base + g.rows.size() * count;
      frames.pop_back();
    }
    std::copy_n(stack.begin(), out.size(), out.begin());
    return out;
  }

  // The subtree of s, parents before children.
  void backward(std::size_t s) {
    Scratch scratch;
    if (parallel(s)) {
      backward_front(s, scratch);
      const Front& f = a.fronts[s];
      pool::for_each(f.children.size(), [&](std::size_t c) { backward(f.children[c]); });
      return;
    }
    std::vector<std::size_t> pending{s};
    while (!pending.empty()) {
      const std::size_t t = pending.back();
      pending.pop_back();
      backward_front(t, scratch);
      for (std::size_t c : a.fronts[t].children) pending.push_back(c);
    }
  }
};

}  // namespace

void solve_block(const Multifrontal& factors, std::span<const Complex> b, std::size_t count, Direction direction,
                 std::span<Complex> x) {
  expect(factors.analysis != nullptr, "factors to solve with");
  const Analysis& a = *factors.analysis;
  const std::size_t n = a.n;
  expect(b.size() == n * count && x.size() == n * count, "right-hand sides and results of n values each");
  const Kind kind = a.symmetric ? Kind::symmetric : direction == Direction::plain ? Kind::general : Kind::transposed;
  Pass pass(factors, kind, count);
  const auto& m = a.matching.permutation;
  const auto& rs = a.matching.row_scaling;
  const auto& cs = a.matching.column_scaling;
  // Gather: the right-hand side of F = P M P^T; scatter: undo it. For a
  // symmetric analysis m is the identity and rs = cs.
  const auto into = [&](std::size_t k) { return kind == Kind::general ? m[a.order[k]] : a.order[k]; };
  const auto into_scale = [&](std::size_t i) { return kind == Kind::general ? rs[i] : cs[i]; };
  const auto out = [&](std::size_t k) { return kind == Kind::transposed ? m[a.order[k]] : a.order[k]; };
  const auto out_scale = [&](std::size_t i) { return kind == Kind::transposed ? rs[i] : cs[i]; };
  for (std::size_t c = 0; c < count; ++c) {
    const Complex* bc = b.data() + c * n;
    Complex* yc = pass.y.data() + c * n;
    pool::for_chunks(n, 8192, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        const std::size_t i = into(k);
        yc[k] = into_scale(i) * bc[i];
      }
    });
  }
  pool::for_each(a.roots.size(), [&](std::size_t k) { pass.forward(a.roots[k]); });
  pool::for_each(a.roots.size(), [&](std::size_t k) { pass.backward(a.roots[k]); });
  for (std::size_t c = 0; c < count; ++c) {
    const Complex* yc = pass.y.data() + c * n;
    Complex* xc = x.data() + c * n;
    pool::for_chunks(n, 8192, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        const std::size_t i = out(k);
        xc[i] = out_scale(i) * yc[k];
      }
    });
  }
}

}  // namespace quarnelite::sparse::multifrontal
