#include "sparse/multifrontal/front.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "isa/isa.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "sparse/multifrontal/dense.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

using dense::div;
using dense::mul;

constexpr std::size_t panel = 64;

double modulus(Complex z) { return std::hypot(z.real(), z.imag()); }

// body(first, last) over [0, n) in chunks, as pool tasks when `parallel`;
// for loops whose items are independent, so chunking never shows in results.
template <typename Body>
void chunks(std::size_t n, bool parallel, Body&& body) {
  if (parallel) {
    pool::for_chunks(n, 16, body);
  } else {
    body(0, n);
  }
}

// The tiny-pivot rule: p with modulus mu (hypot) below tau becomes p tau / mu
// (same phase, modulus tau), or (tau, 0) when mu is 0 or no number.
Complex replace_pivot(Complex p, double mu, double tau) {
  if (mu > 0.0) return {p.real() / mu * tau, p.imag() / mu * tau};
  return {tau, 0.0};
}

void swap_rows(Complex* f, std::size_t ld, std::size_t columns, std::size_t a, std::size_t b) {
  for (std::size_t j = 0; j < columns; ++j) std::swap(f[a + j * ld], f[b + j * ld]);
}

// The own column-by-column LU of the pivot block, with the tiny-pivot rule.
std::size_t own_lu(Complex* f, std::size_t d, std::size_t ld, double tau, std::vector<std::size_t>& pivots) {
  std::size_t replaced = 0;
  std::iota(pivots.begin(), pivots.end(), std::size_t{0});
  for (std::size_t k = 0; k < d; ++k) {
    double best = -1.0;
    std::size_t row = k;
    for (std::size_t i = k; i < d; ++i) {
      const double mu = modulus(f[i + k * ld]);
      if (mu > best) {  // strictly larger: the first of equal maxima, never NaN
        best = mu;
        row = i;
      }
    }
    if (row != k) {
      swap_rows(f, ld, d, k, row);
      std::swap(pivots[k], pivots[row]);
    }
    if (best < tau) {
      f[k + k * ld] = replace_pivot(f[k + k * ld], best < 0.0 ? 0.0 : best, tau);
      ++replaced;
    }
    const Complex p = f[k + k * ld];
    for (std::size_t i = k + 1; i < d; ++i) {
      const Complex l = div(f[i + k * ld], p);
      f[i + k * ld] = l;
      if (l.real() == 0.0 && l.imag() == 0.0) continue;
      for (std::size_t j = k + 1; j < d; ++j) f[i + j * ld] -= mul(l, f[k + j * ld]);
    }
  }
  return replaced;
}

// The panel kernels below are written once, as always-inline bodies, and
// compiled for x86-64-v2 and for x86-64-v3 without FMA (src/isa/isa.hpp):
// their complex products are never fused, so every variant gives the same
// bits.

// Columns [b, x) of the pivot block (d x d at f, leading dimension ld): the
// partial-pivoting LU of the panel, its row swaps applied inside it only.
// Row k's pivot row goes to swaps[k - b]; perm follows the swaps.
struct LuPanel {
  Complex* f;
  std::size_t d, ld, b, x;
  std::size_t* perm;
  std::size_t* swaps;
};

[[gnu::always_inline]] inline void lu_panel(const LuPanel& panel) {
  Complex* const f = panel.f;
  const std::size_t d = panel.d, ld = panel.ld, b = panel.b, x = panel.x;
  for (std::size_t k = b; k < x; ++k) {
    double best = -1.0;
    std::size_t row = k;
    for (std::size_t i = k; i < d; ++i) {
      const double v = std::norm(f[i + k * ld]);
      if (v > best) {
        best = v;
        row = i;
      }
    }
    panel.swaps[k - b] = row;
    if (row != k) {  // inside the panel now; the other columns follow in front_lu
      for (std::size_t j = b; j < x; ++j) std::swap(f[k + j * ld], f[row + j * ld]);
      std::swap(panel.perm[k], panel.perm[row]);
    }
    const Complex p = f[k + k * ld];
    if (p.real() == 0.0 && p.imag() == 0.0) continue;  // a zero column: nothing to eliminate
    const Complex inverse = div(Complex(1.0, 0.0), p);
    Complex* fk = f + k * ld;
    for (std::size_t i = k + 1; i < d; ++i) fk[i] = mul(fk[i], inverse);
    for (std::size_t j = k + 1; j < x; ++j) {
      Complex* fj = f + j * ld;
      const Complex u = fj[k];
      for (std::size_t i = k + 1; i < d; ++i) fj[i] -= mul(fk[i], u);
    }
  }
}

void lu_panel_v2(const LuPanel& panel) { lu_panel(panel); }
[[QUARNELITE_ISA_V3_UNFUSED]] void lu_panel_v3(const LuPanel& panel) { lu_panel(panel); }
constexpr isa::Variants<void(const LuPanel&)> lu_panel_variants{lu_panel_v2, lu_panel_v3, lu_panel_v3};

// The diagonal block of columns [b, x) of a symmetric front (leading
// dimension m): its LDL^T, tiny pivots replaced (returns how many).
struct SymmetricPanel {
  Complex* f;
  std::size_t m, b, x;
  double tau;
};

[[gnu::always_inline]] inline std::size_t symmetric_panel(const SymmetricPanel& panel) {
  Complex* const f = panel.f;
  const std::size_t m = panel.m, x = panel.x;
  std::size_t replaced = 0;
  for (std::size_t k = panel.b; k < x; ++k) {
    Complex& pivot = f[k + k * m];
    const double mu = modulus(pivot);
    if (mu < panel.tau) {  // a NaN modulus is not below tau
      pivot = replace_pivot(pivot, mu, panel.tau);
      ++replaced;
    }
    const Complex p = pivot;
    Complex* fk = f + k * m;
    for (std::size_t i = k + 1; i < x; ++i) fk[i] = div(fk[i], p);
    for (std::size_t j = k + 1; j < x; ++j) {
      const Complex t = mul(fk[j], p);
      Complex* fj = f + j * m;
      for (std::size_t i = j; i < x; ++i) fj[i] -= mul(fk[i], t);
    }
  }
  return replaced;
}

std::size_t symmetric_panel_v2(const SymmetricPanel& panel) { return symmetric_panel(panel); }
[[QUARNELITE_ISA_V3_UNFUSED]] std::size_t symmetric_panel_v3(const SymmetricPanel& panel) {
  return symmetric_panel(panel);
}
constexpr isa::Variants<std::size_t(const SymmetricPanel&)> symmetric_panel_variants{
    symmetric_panel_v2, symmetric_panel_v3, symmetric_panel_v3};

// Columns [b + first, b + last) of the panel [b, x) of a symmetric front,
// below it (rows x to m): copied to `copy` (column b + k at copy + k (m - x)),
// then divided by their pivots.
struct Below {
  Complex* f;
  std::size_t m, b, x;
  Complex* copy;
};

[[gnu::always_inline]] inline void divide_below(const Below& panel, std::size_t first, std::size_t last) {
  const std::size_t m = panel.m, below = m - panel.x;
  for (std::size_t k = first; k < last; ++k) {
    Complex* fk = panel.f + (panel.b + k) * m;
    std::copy_n(fk + panel.x, below, panel.copy + k * below);
    const Complex p = fk[panel.b + k];
    for (std::size_t i = panel.x; i < m; ++i) fk[i] = div(fk[i], p);
  }
}

void divide_below_v2(const Below& panel, std::size_t first, std::size_t last) { divide_below(panel, first, last); }
[[QUARNELITE_ISA_V3_UNFUSED]] void divide_below_v3(const Below& panel, std::size_t first, std::size_t last) {
  divide_below(panel, first, last);
}
constexpr isa::Variants<void(const Below&, std::size_t, std::size_t)> divide_below_variants{
    divide_below_v2, divide_below_v3, divide_below_v3};

// Columns [first, last) of L21 D (r x d, r = m - d) of a symmetric front
// into w (leading dimension r).
struct Weighted {
  const Complex* f;
  std::size_t m, d;
  Complex* w;
};

[[gnu::always_inline]] inline void weigh(const Weighted& block, std::size_t first, std::size_t last) {
  const std::size_t m = block.m, d = block.d, r = m - d;
  for (std::size_t k = first; k < last; ++k) {
    const Complex p = block.f[k + k * m];
    const Complex* fk = block.f + d + k * m;
    Complex* wk = block.w + k * r;
    for (std::size_t i = 0; i < r; ++i) wk[i] = mul(fk[i], p);
  }
}

void weigh_v2(const Weighted& block, std::size_t first, std::size_t last) { weigh(block, first, last); }
[[QUARNELITE_ISA_V3_UNFUSED]] void weigh_v3(const Weighted& block, std::size_t first, std::size_t last) {
  weigh(block, first, last);
}
constexpr isa::Variants<void(const Weighted&, std::size_t, std::size_t)> weigh_variants{weigh_v2, weigh_v3, weigh_v3};

// Blocked partial-pivoting LU of the d x d block at f (leading dimension ld)
// in place; returns the row permutation (position i holds the block row
// moved there). Pivots are the largest in squared modulus, the first of
// equal ones.
std::vector<std::size_t> front_lu(Complex* f, std::size_t d, std::size_t ld, bool parallel) {
  std::vector<std::size_t> perm(d);
  std::iota(perm.begin(), perm.end(), std::size_t{0});
  std::vector<std::size_t> swaps(panel);
  for (std::size_t b = 0; b < d; b += panel) {
    const std::size_t x = std::min(d, b + panel);
    lu_panel_variants()({f, d, ld, b, x, perm.data(), swaps.data()});
    // The panel's row swaps in the columns left and right of it, column by
    // column (contiguous, and independent between columns).
    chunks(d - (x - b), parallel, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) {
        Complex* fj = f + (c < b ? c : c + (x - b)) * ld;
        for (std::size_t k = b; k < x; ++k) std::swap(fj[k], fj[swaps[k - b]]);
      }
    });
    if (x < d) {
      dense::solve_left_unit_lower(x - b, d - x, f + b + b * ld, ld, f + b + x * ld, ld, parallel);
      dense::gemm_minus(d - x, d - x, x - b, f + x + b * ld, ld, f + b + x * ld, ld, false, f + x + x * ld, ld, parallel);
    }
  }
  return perm;
}

}  // namespace

Eliminated eliminate_general_in_place(Buffer left, Buffer upper, Complex* right, std::size_t d, std::size_t r,
                                      double tau, bool parallel, std::vector<Complex>& scratch) {
  const std::size_t m = d + r;
  expect(left.size() == m * d && upper.size() == d * r, "front blocks match the front's size");
  Eliminated out;
  Complex* f = left.data();
  scratch.resize(std::max(d * d, d));
  Complex* saved = scratch.data();
  chunks(d, parallel, [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j) std::copy_n(f + j * m, d, saved + j * d);
  });
  std::vector<std::size_t> pivots = front_lu(f, d, m, parallel);
  bool accepted = true;
  for (std::size_t k = 0; k < d; ++k) accepted = accepted && modulus(f[k + k * m]) >= tau;  // NaN fails
  if (!accepted) {
    for (std::size_t j = 0; j < d; ++j) std::copy_n(saved + j * d, d, f + j * m);
    out.replaced = own_lu(f, d, m, tau, pivots);
  }
  if (r > 0) {
    // F12 rows in pivot order, then U12 = L11^-1 F12 and L21 = F21 U11^-1.
    Complex* u = upper.data();
    chunks(r, parallel, [&](std::size_t first, std::size_t last) {
      std::vector<Complex> column(d);
      for (std::size_t j = first; j < last; ++j) {
        Complex* uj = u + j * d;
        for (std::size_t i = 0; i < d; ++i) column[i] = uj[pivots[i]];
        std::copy_n(column.begin(), d, uj);
      }
    });
    // U12 and L21 are independent: with `parallel` both solves run at once.
    auto u12 = [&] { dense::solve_left_unit_lower(d, r, f, m, u, d, parallel); };
    auto l21 = [&] { dense::solve_right_upper(r, d, f, m, f + d, m, parallel); };
    if (parallel) {
      pool::join(u12, l21);
    } else {
      u12();
      l21();
    }
    dense::gemm_minus(r, r, d, f + d, m, u, d, false, right, r, parallel);
  }
  out.factors.pivots = std::move(pivots);
  out.factors.lower = std::move(left);
  out.factors.upper = std::move(upper);
  return out;
}

Eliminated eliminate_symmetric_in_place(Buffer left, Complex* right, std::size_t d, std::size_t r,
                                        double tau, bool parallel, std::vector<Complex>& scratch) {
  const std::size_t m = d + r;
  expect(left.size() == m * d, "front blocks match the front's size");
  Eliminated out;
  Complex* f = left.data();
  std::vector<Complex>& w = scratch;
  for (std::size_t b = 0; b < d; b += panel) {
    const std::size_t x = std::min(d, b + panel), width = x - b;
    out.replaced += symmetric_panel_variants()({f, m, b, x, tau});
    if (x < m) {
      const std::size_t below = m - x;
      Complex* a = f + x + b * m;
      dense::solve_right_unit_lower_transposed(below, width, f + b + b * m, m, a, m, parallel);
      w.resize(below * width);
      chunks(width, parallel, [&](std::size_t first, std::size_t last) {
        divide_below_variants()({f, m, b, x, w.data()}, first, last);
      });
      if (x < d) {
        dense::gemm_lower_minus(d - x, width, w.data(), below, f + x + b * m, m, f + x + x * m, m, parallel);
        if (r > 0) {
          dense::gemm_minus(r, d - x, width, w.data() + (d - x), below, f + x + b * m, m, true, f + d + x * m, m,
                            parallel);
        }
      }
    }
  }
  if (r > 0) {
    std::vector<Complex>& w2 = scratch;
    w2.resize(r * d);
    chunks(d, parallel, [&](std::size_t first, std::size_t last) {
      weigh_variants()({f, m, d, w2.data()}, first, last);
    });
    dense::gemm_lower_minus(r, d, w2.data(), r, f + d, m, right, r, parallel);
  }
  out.factors.lower = std::move(left);
  return out;
}

}  // namespace quarnelite::sparse::multifrontal
